#include "utils/totals_table.h"

namespace tv {

ConsoleTable totalsTable(const ResourceTotals& totals) {
  ConsoleTable table({"ResourceType", "Count"});
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  table.setFirstColumnStyle({Sgr::FgYellow});
  table.addRow("Storage Buckets", totals.Buckets);
  table.addRow("Container Hosts", totals.ContainerHosts);
  table.addRow("Databases", totals.Databases);
  table.addRow("Non-OS Disks", totals.NonOsDisks);
  table.addRow("Serverless Containers", totals.ServerlessContainers);
  table.addRow("Serverless Functions", totals.ServerlessFunctions);
  table.addRow("Virtual Machines", totals.VirtualMachines);
  table.addRow("Container Registry Images", totals.ContainerRegistryImages);
  return table;
}

void PrintTotals(const ResourceTotals& totals) { totalsTable(totals).print(); }

}  // namespace tv
