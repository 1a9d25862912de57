#pragma once
// The digests of the running program's file (MD5 and SHA-256 of all of its
// bytes), kept between runs in a small record so that an unchanged file is
// not read whole at every start. The record names the file by its identity
// (device, inode, size, modification time) and a digest of its first and
// last 64 KiB; any difference, and any record that does not read back
// exactly, means the digests are computed anew and the record replaced.
//
// Record text (LF line ends, every line required, in this order):
//   program digests 1
//   file <device> <inode> <size> <seconds> <nanoseconds>
//   sample <SHA-256 of the first and last 64 KiB, hex>
//   md5 <hex>
//   sha256 <hex>
//   check <MD5 of the lines above, hex>

#include "files/zp_file_index.h"

// Largest record read; a real one is well under 400 bytes.
constexpr uint64_t PROGRAM_DIGEST_RECORD_MAX_SIZE = 4096;

// The digests of the file at programPath (a real path). recordPath (a real
// path; null or empty: none) is consulted first and written after a
// computation; a damaged record, one of another file and one that cannot be
// written each get a log line. False when the program file cannot be read.
bool GetProgramFileDigests(const char* programPath, const char* recordPath, ModDigests& digests);
