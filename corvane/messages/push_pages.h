// The pushed message pages: the reply files the navigation bar downloads
// and the message viewers read, twenty messages a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "corvane/account/sppacket.h"

namespace corvane::messages {

// Messages a page asks for and shows.
inline constexpr int32_t kPushPageSize = 20;
// Pages downloaded of one kind: as many as the viewers' tables hold, so a
// server's huge total cannot start an unbounded number of requests.
inline constexpr int32_t kMaxPushPages = 10;

enum class PushKind : uint8_t { kAlarm, kSystem };

account::AccountRequest PushRequest(PushKind kind);

// The page file of `kind`, page `page` (from 1), in the data folder; empty
// when there is no data folder.
std::filesystem::path PushPagePath(PushKind kind, int32_t page);

// ceil(total / kPushPageSize); 0 for a negative total.
int32_t PushPageCount(int64_t total);

// The page file's TotalNum under its root: a decimal number, else nothing
// (missing file, malformed document, no page of the server (another
// document, a refusal: account/reply_answer.h), missing element,
// non-number).
std::optional<int64_t> ReadPushTotal(const std::filesystem::path& page_file);

// The page file holds a page of the server (a later page needs no
// TotalNum).
bool IsPushPage(const std::filesystem::path& page_file);

// Removes the page files of `kind` numbered above `keep`.
void RemovePushPagesAbove(PushKind kind, int32_t keep);

// Empties both page folders: a new login never sees another user's pages.
void ClearPushPageFolders();

}  // namespace corvane::messages
