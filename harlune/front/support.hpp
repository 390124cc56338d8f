#pragma once
// The one address harlune's messages ask users to write to: the application's own, set for
// the whole build by the HARLUNE_SUPPORT_ADDRESS cache setting.
#ifndef HARLUNE_SUPPORT_ADDRESS
#error "HARLUNE_SUPPORT_ADDRESS is set by the build"
#endif

namespace zud {

inline constexpr const char* SUPPORT_ADDRESS = HARLUNE_SUPPORT_ADDRESS;

}  // namespace zud
