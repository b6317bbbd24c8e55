// The requests of the cloud file service: its query encoding and the URLs
// of the three service calls (list a folder, read the used space, delete a
// file). Every URL is the service's base URL ("https://host/rest.php?")
// followed by name=value pairs in a fixed order; the access token is
// appended as it stands, everything else the caller gives is encoded.
//
// These URLs carry the token: they are never logged (net::loggable_url
// strips the query).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::cloud {

// The folders of a device's channel 0: alarm and scheduled recordings.
inline constexpr std::string_view kAlarmFolder = "/ch_0/alarm/";
inline constexpr std::string_view kPlanFolder = "/ch_0/normal/";

// Letters and digits stay, white space becomes '+', every other byte
// "%XX" (upper-case hex).
std::string UrlEncodeParam(std::string_view text);

// Milliseconds since 1970-01-01 00:00 UTC, as decimal text.
std::string NspTimestamp();

// `text` as a JSON string literal: quotes and backslashes escaped, control
// bytes as \u00XX, other bytes (UTF-8 included) as they are.
std::string JsonQuoted(std::string_view text);

std::string ListFolderUrl(std::string_view base_url, std::string_view token,
                          std::string_view folder, std::string_view timestamp);
std::string UsedSpaceUrl(std::string_view base_url, std::string_view token);
std::string DeleteFileUrl(std::string_view base_url, std::string_view token,
                          std::string_view folder, std::string_view name,
                          std::string_view timestamp);

}  // namespace corvane::cloud
