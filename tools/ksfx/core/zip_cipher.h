// Encryption of an entry with the traditional PKWARE cipher, the only one
// the stub reads. It is weak: it keeps out the curious, not an attacker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encrypts data (the entry's stored or deflated bytes) in place with
// password (bytes as the stub's user types them, in the ANSI code page),
// and puts the 12-byte encryption header in front: eleven bytes of
// random, then the high byte of crc32, the check byte a reader tests
// the password by.
void EncryptEntry(const std::string& password, uint32_t crc32, const uint8_t random[11], std::vector<uint8_t>& data);
