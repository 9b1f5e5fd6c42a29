#pragma once
// "Compare Meaning": which packets two list files treat differently, as an HTML report in the
// data folder (the page `ovexctl diff -o` writes), or a box saying they are equivalent.

class OvexApp;

// The report's file name in the data folder.
constexpr const char* kDifferenceReportName = "acl_difference.htm";

void CompareMeaning(OvexApp& app);
