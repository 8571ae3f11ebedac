#pragma once
// Shapes the estate into the report's table (report_table.h): the counts summed per row along the
// chosen dimensions, the incomplete marks, the rows of pairs and accounts that were not counted at
// all, the order and the -top fold.

#include <vector>

#include "report/shape/report_table.h"
#include "report/read/run_log_contents.h"
#include "base/error.h"

namespace tv::report {

// `totalIncomplete` marks every cell of the total row (a failure that no row shows, such as an
// organization that could not be listed). The resource types that feed no category go to
// `unknownTypes`, by name, and into no row. Fails when a sum would overflow.
Result<ReportTable> buildTable(const RunLogContents& contents, const TableView& view, bool totalIncomplete,
                               std::vector<UnknownResourceType>& unknownTypes);

// Sorts `rows` in `order` and, with `top` > 0 and more rows than that, keeps the `top` largest and
// adds one last row that sums the rest. Used by buildTable; a chart may use it on rows of its own.
void orderAndFold(std::vector<ReportRow>& rows, const Dimensions& dimensions, RowOrder order, std::size_t top);

}  // namespace tv::report
