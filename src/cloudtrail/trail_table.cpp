/*
 * Lays the trails out as a two-column console table; trailTable builds it without printing, so the
 * same table can be rendered as text or written out by PrintTable.
 */
#include "cloudtrail/trail_table.h"

namespace tv {

ConsoleTable trailTable(const std::vector<TrailInfo>& trailInfos) {
  ConsoleTable table({"ResourceType", "ARN"});
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  // Colours the type cells of the rows; the header keeps its own style.
  table.setFirstColumnStyle({Sgr::FgYellow});
  for (const TrailInfo& info : trailInfos) {
    if (!info.TrailArn.empty()) table.addRow("Trail", info.TrailArn);
    if (!info.S3BucketArn.empty()) table.addRow("S3", info.S3BucketArn);
    if (!info.SNSTopicArn.empty()) table.addRow("SNS", info.SNSTopicArn);
  }
  return table;
}

Status PrintTable(const std::vector<TrailInfo>& trailInfos) { return trailTable(trailInfos).print(); }

}  // namespace tv
