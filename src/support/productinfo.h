#pragma once
// The product's identity, shared by the desktop program and ovexctl.

inline constexpr const char* kCompanyName = "Quillon, Inc.";
inline constexpr const char* kProductName = "Ovex";
inline constexpr const char* kVersionString = "5.6";
inline constexpr const char* kMajorVersion = "5";
inline constexpr const char* kProductTitle = "Ovex 5.6";
inline constexpr const char* kBuildCode = "5481";
