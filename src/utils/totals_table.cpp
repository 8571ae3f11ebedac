/*
 * Builds the table by walking the category list and reading each count through that category's
 * pointer to member, so the list alone decides the rows and their order.
 */
#include "utils/totals_table.h"

#include "utils/resource_categories.h"

namespace tv {

ConsoleTable totalsTable(const ResourceTotals& totals) {
  ConsoleTable table({"ResourceType", "Count"});
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  table.setFirstColumnStyle({Sgr::FgYellow});
  for (const ResourceCategory& category : kResourceCategories) table.addRow(category.label, totals.*category.total);
  return table;
}

Status PrintTotals(const ResourceTotals& totals) { return totalsTable(totals).print(); }

}  // namespace tv
