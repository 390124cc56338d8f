#pragma once
// The lines around the report that harlune --check --report prints in place of writing its
// file; the application takes the report from between them.
namespace common {

inline constexpr const char* CHECK_REPORT_BEGIN = "\n  --check: the report is not written; its text follows.\n-----\n";
inline constexpr const char* CHECK_REPORT_END = "-----\n";

}  // namespace common
