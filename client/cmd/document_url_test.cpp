/*
 * Checks the documentation line for a listed page, an unlisted command and the root.
 */
#include "client/cmd/document_url.h"

#include <gtest/gtest.h>

namespace vrex::cmd {
namespace {

TEST(DocumentUrlTest, PageOfThePathOrTheBaseAddress) {
  DocumentationTable table{
      "https://docs.example/",
      {{"vrex", "https://docs.example/"}, {"dataset push", "https://docs.example/dataset-push"}}};
  EXPECT_EQ(DocumentURL("vrex dataset push", table),
            "\nDocument URL for vrex dataset push:\n  https://docs.example/dataset-push\n");
  // The key "ban ip add" is not in the table, so the base address is used.
  EXPECT_EQ(DocumentURL("vrex ban ip add", table),
            "\nDocument URL for vrex ban ip add:\n  https://docs.example/\n");
  // The root's path is its own key.
  table.pages["vrex"] = "https://docs.example/start";
  // Until this change the root's page equalled the base address, which would hide a failed lookup.
  EXPECT_EQ(DocumentURL("vrex", table), "\nDocument URL for vrex:\n  https://docs.example/start\n");
}

}  // namespace
}  // namespace vrex::cmd
