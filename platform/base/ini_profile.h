// The private-profile functions in their Windows shapes, for code that reads
// and writes the system's INI files through fixed-size buffers.
//
// `file` is a Windows-style name as the system stores it (".\user.xin",
// "C:\x\y.ini", a bare name) or a POSIX absolute path; it is mapped with
// `paths::from_windows`, so ".\name" and bare names land in the data folder.
// The rules for reading and writing are those of `IniDocument` and `IniFile`.
//
// Buffers follow Windows to the character (here: to the byte):
// - A value is copied with a terminating NUL; the result is the number of
//   bytes copied without the NUL; a value that does not fit is cut to
//   `size` - 1 bytes and the result is `size` - 1. A missing key copies the
//   default (NULL reads as "", trailing spaces of the default removed).
// - Lists (section names when `section` is NULL, keys when `key` is NULL, and
//   the "key=value" lines of a section) are NUL-separated strings closed by a
//   second NUL; the result counts every byte but the closing NUL. When the
//   list does not fit, the last string is cut, the list is still closed by
//   two NULs and the result is `size` - 2.
// - `size` 0 or a NULL buffer copies nothing and returns 0.
// Cutting is by bytes, so a GBK or UTF-8 character can be cut in two.
#pragma once

#include <cstdint>

namespace platform::ini {

// GetPrivateProfileString. With `section` NULL: the section names. With `key`
// NULL: the keys of `section`; when the section is missing or has no keys,
// the default as for a value.
uint32_t get_private_profile_string(const char* section, const char* key, const char* default_value,
                                    char* buffer, uint32_t size, const char* file);

// GetPrivateProfileInt: `default_value` when the key is missing or its value
// is empty, else `parse_profile_int` of the value (negative values are
// returned as such).
int32_t get_private_profile_int(const char* section, const char* key, int32_t default_value,
                                const char* file);

// GetPrivateProfileSection: the "key=value" lines of `section` (lines
// without '=' as they stand), blank lines and comments left out.
uint32_t get_private_profile_section(const char* section, char* buffer, uint32_t size,
                                     const char* file);

// GetPrivateProfileSectionNames.
uint32_t get_private_profile_section_names(char* buffer, uint32_t size, const char* file);

// WritePrivateProfileString. `value` NULL deletes the key; `key` NULL deletes
// the whole section. True on success (also when there was nothing to
// delete); false when `section` or `file` is NULL, a name or value is refused
// (see IniDocument) or the file could not be read or written.
bool write_private_profile_string(const char* section, const char* key, const char* value,
                                  const char* file);

}  // namespace platform::ini
