#pragma once
// The access-list file (.ACL): magic "QACL", a version tag, the list and its object lists as fixed
// records, and an Adler-32 checksum. Versions 7.10, 7.00 and 6.00 are written; 5.50 is read too.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

class ACLList;

constexpr size_t kRecordSize = 240;
constexpr size_t kRecordSize710 = 241;
constexpr size_t kRecordSize550 = 176;

bool IsAccessListFile(const uint8_t* bytes, size_t length);
// The length of the file image at the start of the bytes, as its own header and blocks give it
// (what follows may be other data); nothing when they do not say or it would run past the end.
std::optional<size_t> AccessListImageLength(const uint8_t* bytes, size_t length);

// The whole file image of the list in the given version (710, 700 or 7, 600 or 6); sets the
// list's version and record size and renumbers it. False for any other version. Version 6.00 has
// no object lists: its image holds the list with every reference expanded (the list itself keeps
// its objects), and it fails when the expansion fails.
bool BuildListImage(ACLList& list, uint32_t version, std::string& image);
// Expands the sublist, network and service references of the list in place and drops its object
// lists, so that it holds plain rules (except entries stay, after the entry they qualify). False
// when memory or the expansion limit runs out.
bool ExpandReferences(ACLList& list);

// Writes the image with one write; true when every byte was written.
bool SaveList(ACLList& list, std::ostream& out, uint32_t version);
// Writes through a temporary file moved over the target, so a failed save keeps the old file.
bool SaveList(ACLList& list, const char* path, uint32_t version);

// Entries are appended to the list (normally a fresh one) and its version is set. Entries
// appended before a failure stay in the list. A 5.50 image may be restricted to the records of
// one direction.
bool LoadList(ACLList& list, const uint8_t* data, size_t length, bool incomingInterface = true,
              bool outgoingInterface = true);
bool LoadList(ACLList& list, std::istream& in);
bool LoadList(ACLList& list, const char* path);
