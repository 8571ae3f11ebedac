/*
 * Writes the report as a workbook of two sheets through libxlsxwriter. writeXlsxReport creates the
 * workbook, its formats and both sheets, lets writeBreakdown and writeCoverage fill them through a
 * SheetWriter each, and then closes the workbook, which produces the file. Both writers share one
 * error variable that keeps the first failure, so the sheet code runs on without checking each
 * call. Cells have to be written from the top row downwards, because the workbook is opened in
 * constant-memory mode.
 */
#include "report/formats/xlsx_format.h"

#include <algorithm>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/file_names.h"
#include "report/formats/ou_path_column.h"
#include "report/formats/message_summary.h"
#include "report/formats/visible_text.h"

namespace tv::report {
namespace {

// Widths are in characters, the unit worksheet_set_column takes. A key of 60 bytes would ask for
// 62 and gets this limit instead.
constexpr double kMaxKeyWidth = 48;
constexpr double kCountWidth = 13;

// Text a cell can hold: visible, and cut at a character boundary when it is too long for Excel.
std::string cellString(std::string text) {
  // The limit is in bytes while Excel's is 32,767 characters. A UTF-8 character takes at least one
  // byte, so a text within the limit fits, also with the ellipsis added.
  if (text.size() <= kMaxCellTextBytes) return text;
  std::size_t cut = kMaxCellTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // `cut` now stands on the first byte of a character, which is dropped whole. If byte 32000 is
  // the second byte of a two-byte character, the text ends at 31999 bytes instead of leaving half
  // a character.
  text.resize(cut);
  return text + "\u2026";
}

// The cell formats the sheets use, owned by the workbook.
struct Formats {
  // The workbook frees the formats when it is closed, so these pointers must not be used after
  // workbook_close. A cell takes a single format, which is why each combination of total,
  // incomplete and size has one of its own rather than being put together per cell.
  explicit Formats(lxw_workbook* workbook)
      : header(workbook_add_format(workbook)),
        count(workbook_add_format(workbook)),
        incompleteCount(workbook_add_format(workbook)),
        totalLabel(workbook_add_format(workbook)),
        totalCount(workbook_add_format(workbook)),
        totalIncompleteCount(workbook_add_format(workbook)),
        notApplicable(workbook_add_format(workbook)),
        heading(workbook_add_format(workbook)),
        title(workbook_add_format(workbook)),
        wrapped(workbook_add_format(workbook)),
        size(workbook_add_format(workbook)),
        incompleteSize(workbook_add_format(workbook)),
        totalSize(workbook_add_format(workbook)),
        totalIncompleteSize(workbook_add_format(workbook)) {
    format_set_bold(header);
    format_set_bg_color(header, 0xEEF2F7);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);
    format_set_num_format(count, "#,##0");
    // The number stays a number; it shows the table's mark after it, and the shade.
    format_set_num_format(incompleteCount, "#,##0\"*\"");
    format_set_bg_color(incompleteCount, 0xFCE4C4);
    format_set_align(notApplicable, LXW_ALIGN_RIGHT);
    format_set_bold(totalLabel);
    format_set_top(totalLabel, LXW_BORDER_MEDIUM);
    format_set_bold(totalCount);
    format_set_top(totalCount, LXW_BORDER_MEDIUM);
    format_set_num_format(totalCount, "#,##0");
    format_set_bold(totalIncompleteCount);
    format_set_top(totalIncompleteCount, LXW_BORDER_MEDIUM);
    format_set_num_format(totalIncompleteCount, "#,##0\"*\"");
    format_set_bg_color(totalIncompleteCount, 0xFCE4C4);
    format_set_bold(heading);
    format_set_font_size(heading, 13);
    format_set_bold(title);
    format_set_font_size(title, 16);
    format_set_text_wrap(wrapped);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
    // Sizes: the number is GiB, unrounded; shown to one decimal as in the table.
    format_set_num_format(size, "#,##0.0");
    format_set_num_format(incompleteSize, "#,##0.0\"*\"");
    format_set_bg_color(incompleteSize, 0xFCE4C4);
    format_set_bold(totalSize);
    format_set_top(totalSize, LXW_BORDER_MEDIUM);
    format_set_num_format(totalSize, "#,##0.0");
    format_set_bold(totalIncompleteSize);
    format_set_top(totalIncompleteSize, LXW_BORDER_MEDIUM);
    format_set_num_format(totalIncompleteSize, "#,##0.0\"*\"");
    format_set_bg_color(totalIncompleteSize, 0xFCE4C4);
  }
  lxw_format* header;
  lxw_format* count;
  lxw_format* incompleteCount;
  lxw_format* totalLabel;
  lxw_format* totalCount;
  lxw_format* totalIncompleteCount;
  lxw_format* notApplicable;
  lxw_format* heading;
  lxw_format* title;
  lxw_format* wrapped;
  lxw_format* size;
  lxw_format* incompleteSize;
  lxw_format* totalSize;
  lxw_format* totalIncompleteSize;
};

// Writes cells and keeps the first failure, so the sheets read as a list of cells.
class SheetWriter {
 public:
  // The error is held by reference: the writers of both sheets get the same variable, so after a
  // failure on the first sheet the second cannot replace it.
  SheetWriter(lxw_worksheet* sheet, lxw_error& firstError) : sheet_(sheet), error_(firstError) {}

  void text(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* format = nullptr) {
    // Texts are shortened here, in the one place where strings are written, because libxlsxwriter
    // refuses a text that is too long. A null format leaves the cell with the default one.
    keep(worksheet_write_string(sheet_, row, column, cellString(value).c_str(), format));
  }
  void number(lxw_row_t row, lxw_col_t column, std::int64_t value, lxw_format* format) {
    // Excel stores numbers as doubles, which hold whole numbers exactly up to 2^53.
    keep(worksheet_write_number(sheet_, row, column, static_cast<double>(value), format));
  }
  void number(lxw_row_t row, lxw_col_t column, double value, lxw_format* format) {
    keep(worksheet_write_number(sheet_, row, column, value, format));
  }
  void formula(lxw_row_t row, lxw_col_t column, const std::string& formula, double value, lxw_format* format) {
    // The value is stored beside the formula as its result, for programs that show the workbook
    // without calculating it. Note that libxlsxwriter takes the format before the value.
    keep(worksheet_write_formula_num(sheet_, row, column, formula.c_str(), format, value));
  }
  void keep(lxw_error error) {
    // Later errors are dropped, and a success never clears an earlier failure.
    if (error_ == LXW_NO_ERROR) error_ = error;
  }
  lxw_worksheet* sheet() const { return sheet_; }

 private:
  lxw_worksheet* sheet_;
  lxw_error& error_;
};

// Turns a column number counted from zero into Excel's letters, the last letter first. There is no
// letter for zero, hence the value - 1 in each step: column 25 is value 26 and gives "Z"; column
// 26 is value 27 and gives "A", leaves 1, and gives another "A" for "AA".
std::string columnName(lxw_col_t column) {
  std::string name;
  for (unsigned value = column + 1u; value > 0; value = (value - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (value - 1) % 26));
  return name;
}

// Joins the headers of the row's incomplete cells, for example "Databases; Non-OS Disks". It
// relies on the cells and valueHeaders having the same order; an empty result means that no
// category is incomplete.
std::string incompleteColumns(const ReportTable& table, const ReportRow& row) {
  std::string names;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (!row.cells[i].incomplete) continue;
    names += (names.empty() ? "" : "; ") + table.valueHeaders[i];
  }
  return names;
}

// The row's counts: the categories, then the row's total when the table shows one.
std::vector<Cell> countsOf(const ReportTable& table, const ReportRow& row) {
  std::vector<Cell> counts = row.cells;
  // The total goes last because callers write the list into consecutive columns from the first
  // value column on.
  if (table.showsRowTotal()) counts.push_back(row.total);
  return counts;
}

// Key columns are as wide as their longest text plus 2, up to the limit: 12-digit account numbers
// under "Account" give 14. Value columns have a fixed width, since their numbers are not taken
// from the grid's texts.
void setColumnWidths(SheetWriter& out, const BreakdownGrid& grid) {
  for (std::size_t column = 0; column < grid.header.size(); ++column) {
    double width = kCountWidth;
    if (column < grid.keyColumns) {
      std::size_t widest = grid.header[column].size();
      for (const auto& row : grid.rows) widest = std::max(widest, row[column].size());
      width = std::min(kMaxKeyWidth, static_cast<double>(widest) + 2);
    }
    const auto col = static_cast<lxw_col_t>(column);
    out.keep(worksheet_set_column(out.sheet(), col, col, width, nullptr));
  }
  // Coverage and Incomplete are not part of the grid, so the size of its header is the index of
  // the first column behind it.
  const auto coverageColumn = static_cast<lxw_col_t>(grid.header.size());
  out.keep(worksheet_set_column(out.sheet(), coverageColumn, coverageColumn, 11, nullptr));
  out.keep(worksheet_set_column(out.sheet(), coverageColumn + 1, coverageColumn + 1, 30, nullptr));
}

// A cell's number: the count, or the bytes in GiB.
double cellValue(const Cell& cell, Measure measure) {
  // Example: 1,610,612,736 bytes give 1.5. The quotient is not rounded here, so sums in the sheet
  // work with the full value, and only the number format shortens what is shown.
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  const auto count = static_cast<double>(cell.count);
  return measure == Measure::Capacity ? count / kGiB : count;
}

// A count or size, or the mark of one that does not apply to its row.
void writeCount(SheetWriter& out, lxw_row_t row, lxw_col_t column, const Cell& cell, Measure measure,
                const Formats& formats) {
  // The mark is written as text, which SUM passes over, so such a cell adds nothing to the total
  // below it.
  if (!cell.applicable) {
    out.text(row, column, std::string(kNotApplicableMark), formats.notApplicable);
    return;
  }
  lxw_format* format = measure == Measure::Capacity ? (cell.incomplete ? formats.incompleteSize : formats.size)
                                                    : (cell.incomplete ? formats.incompleteCount : formats.count);
  out.number(row, column, cellValue(cell, measure), format);
}

void writeBreakdown(SheetWriter& out, const Report& report, std::string_view title, const Formats& formats) {
  const ReportTable& table = report.table;
  // Only the headers and the key texts of the grid are used; the counts come from the table as
  // numbers. This needs grid.rows[i] and table.rows[i] to be the same row.
  BreakdownGrid grid = breakdownGrid(table, NumberText::Plain, false);
  // Column positions and widths are read from the grid after this call, so that a column it adds
  // is included in them.
  addOuPathColumn(table, grid);
  const auto keyColumns = static_cast<lxw_col_t>(grid.keyColumns);
  const auto coverageColumn = static_cast<lxw_col_t>(grid.header.size());
  setColumnWidths(out, grid);
  // The title, when given, stands above the header row.
  const lxw_row_t headerRow = title.empty() ? 0 : 1;
  if (!title.empty()) out.text(0, 0, visibleLine(title), formats.title);
  // The position is that of the first cell that scrolls: with a title two rows stay in view,
  // otherwise one, and the key columns stay in view as well.
  worksheet_freeze_panes(out.sheet(), headerRow + 1, keyColumns);

  for (std::size_t column = 0; column < grid.header.size(); ++column) {
    out.text(headerRow, static_cast<lxw_col_t>(column), grid.header[column], formats.header);
  }
  out.text(headerRow, coverageColumn, "Coverage", formats.header);
  out.text(headerRow, coverageColumn + 1, "Incomplete", formats.header);

  const lxw_row_t firstDataRow = headerRow + 1;
  lxw_row_t row = firstDataRow;
  for (std::size_t i = 0; i < table.rows.size(); ++i, ++row) {
    const ReportRow& reportRow = table.rows[i];
    for (lxw_col_t column = 0; column < keyColumns; ++column) out.text(row, column, visibleLine(grid.rows[i][column]));
    const std::vector<Cell> counts = countsOf(table, reportRow);
    for (std::size_t c = 0; c < counts.size(); ++c) writeCount(out, row, keyColumns + static_cast<lxw_col_t>(c), counts[c], table.measure, formats);
    out.text(row, coverageColumn, std::string(coverageName(reportRow.coverage)));
    if (const std::string incomplete = incompleteColumns(table, reportRow); !incomplete.empty()) {
      out.text(row, coverageColumn + 1, incomplete);
    }
  }
  // Without any rows this is the header row. It cannot wrap below zero, since `row` is at least 1
  // here; the filter and the sums each handle that case.
  const lxw_row_t lastDataRow = row - 1;
  // The filter covers the header and the data rows only: sorting or filtering leaves the total
  // row where it is, apart after a blank row.
  out.keep(worksheet_autofilter(out.sheet(), headerRow, 0, std::max<lxw_row_t>(lastDataRow, firstDataRow), coverageColumn + 1));

  const lxw_row_t totalRow = row + 1;
  // A total row without key texts still gets a label.
  out.text(totalRow, 0, table.total.key.empty() ? "Total" : table.total.key[0], formats.totalLabel);
  // Empty cells with the label's format carry the line above the total across the other key
  // columns.
  for (lxw_col_t column = 1; column < keyColumns; ++column) out.text(totalRow, column, "", formats.totalLabel);
  const std::vector<Cell> totals = countsOf(table, table.total);
  for (std::size_t c = 0; c < totals.size(); ++c) {
    const auto column = keyColumns + static_cast<lxw_col_t>(c);
    const std::string letters = columnName(column);
    // Formulas count rows from 1, the library from 0, hence the + 1. Three rows without a title
    // have the indexes 1 to 3 and give "=SUM(C2:C4)" in column C. With no rows the range would run
    // backwards into the header, so the formula is a plain zero.
    const std::string sum =
        lastDataRow >= firstDataRow ? fmt::format("=SUM({0}{1}:{0}{2})", letters, firstDataRow + 1, lastDataRow + 1) : "=0";
    lxw_format* format = table.measure == Measure::Capacity
                             ? (totals[c].incomplete ? formats.totalIncompleteSize : formats.totalSize)
                             : (totals[c].incomplete ? formats.totalIncompleteCount : formats.totalCount);
    // The table's own total is passed as the stored result of the formula.
    out.formula(totalRow, column, sum, cellValue(totals[c], table.measure), format);
  }
  out.text(totalRow, coverageColumn, std::string(coverageName(table.total.coverage)), formats.totalLabel);
  out.text(totalRow, coverageColumn + 1, incompleteColumns(table, table.total), formats.totalLabel);

  // The marks the sheet uses, explained under it as on the Coverage sheet.
  lxw_row_t legendRow = totalRow + 2;
  for (const std::string& legend : legendLines(table, MarkStyle::Workbook)) out.text(legendRow++, 0, legend);
}

void writeCoverage(SheetWriter& out, const Report& report, GeneratedAt generated, std::string_view title,
                   const Formats& formats) {
  out.keep(worksheet_set_column(out.sheet(), 0, 0, 100, nullptr));
  out.keep(worksheet_set_column(out.sheet(), 1, 1, kCountWidth, nullptr));
  lxw_row_t row = 0;
  // A title takes the first row and leaves the second blank, so the coverage starts at row index
  // 2; without one it starts at 0.
  if (!title.empty()) {
    out.text(row++, 0, visibleLine(title), formats.title);
    ++row;
  }
  const std::vector<std::string> coverage = coverageLines(report);
  // The first line is the heading, so coverageLines must return at least one.
  out.text(row++, 0, coverage[0], formats.heading);
  for (std::size_t i = 1; i < coverage.size(); ++i) out.text(row++, 0, "  " + coverage[i]);
  for (const std::string& legend : legendLines(report.table, MarkStyle::Workbook)) out.text(row++, 0, legend);
  ++row;
  out.text(row++, 0, "Run log: " + visibleLine(fileNamesWithoutDirectory(report.sources)));
  out.text(row++, 0, "Generated " + generated.text());
  ++row;

  const MessageData& messages = report.messages;
  // `row` stays where it is after the label, so that the count lands beside it in the second
  // column; the number's row++ then moves on. The kinds and the unknown types below are written in
  // the same way.
  out.text(row, 0, "Run log messages", formats.heading);
  out.number(row++, 1, static_cast<std::int64_t>(messages.all), formats.count);
  const auto byKind = messagesByKind(messages.texts);
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    // The number per kind is kept apart from the texts, so a kind can have its count here and no
    // messages listed under it.
    if (messages.byKind[kind] == 0) continue;
    out.text(row, 0, "  " + std::string(messageKindLabel(static_cast<MessageKind>(kind))));
    out.number(row++, 1, static_cast<std::int64_t>(messages.byKind[kind]), formats.count);
    for (const RunLogMessage* message : byKind[kind]) {
      // Trailing line feeds are removed below, because in a wrapped cell they would show as empty
      // lines.
      std::string text = messageWithLine(*message, report.sources, "    ");
      while (!text.empty() && text.back() == '\n') text.pop_back();
      out.text(row++, 0, text, formats.wrapped);
    }
  }
  if (!messages.textsKept && messages.all > 0) out.text(row++, 0, "(-v lists each message)");

  if (report.unknownTypes.empty()) return;
  ++row;
  out.text(row++, 0, "Resource types added to no category", formats.heading);
  for (const UnknownResourceType& unknown : report.unknownTypes) {
    out.text(row, 0, fmt::format("  {} in {} {}, the first on {}", visibleLine(unknown.name), unknown.rows,
                                 unknown.rows == 1 ? "record" : "records", unknown.firstPlace));
    out.number(row++, 1, unknown.count, formats.count);
  }
}

}  // namespace

Status writeXlsxReport(const Report& report, GeneratedAt generated, std::string_view title, const std::string& path) {
  // In constant-memory mode libxlsxwriter holds only the current row and writes it out once a
  // later one is begun. A cell in an earlier row can then no longer be written, so new cells must
  // be added in row order.
  lxw_workbook_options options{.constant_memory = LXW_TRUE, .tmpdir = nullptr, .use_zip64 = LXW_FALSE};
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (workbook == nullptr) return failf("cannot create the workbook {}", path);

  // libxlsxwriter takes the texts as char* but only reads them.
  std::string documentTitle = title.empty() ? "Workloads" : cellString(visibleLine(title));
  // The title and the author are named strings rather than temporaries, so that the pointers in
  // `properties` are still valid when workbook_set_properties reads them.
  std::string author = "aws-tallyvane-report";
  lxw_doc_properties properties{};
  properties.title = documentTitle.data();
  properties.author = author.data();
  properties.created = generated.seconds;
  lxw_error error = workbook_set_properties(workbook, &properties);

  const Formats formats(workbook);
  lxw_worksheet* breakdown = workbook_add_worksheet(workbook, "Breakdown");
  lxw_worksheet* coverage = workbook_add_worksheet(workbook, "Coverage");
  // A missing sheet is recorded instead of returned at once, because the workbook must still be
  // closed below to be freed.
  if (breakdown == nullptr || coverage == nullptr) error = LXW_ERROR_MEMORY_MALLOC_FAILED;
  if (error == LXW_NO_ERROR) {
    SheetWriter breakdownOut(breakdown, error);
    writeBreakdown(breakdownOut, report, title, formats);
    SheetWriter coverageOut(coverage, error);
    writeCoverage(coverageOut, report, generated, title, formats);
  }
  // Closing writes the file and frees the workbook, also after a failure.
  const lxw_error closed = workbook_close(workbook);
  // An earlier failure is reported in preference to one from closing.
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));
  return {};
}

}  // namespace tv::report
