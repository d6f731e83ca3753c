// Encryption of an entry: WinZip's AES, or the traditional PKWARE cipher,
// which is weak (it keeps out the curious, not an attacker) and is there
// for the tools that read nothing else.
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

// Encrypts data in place with WinZip's AES under password (UTF-8, as the
// format has it) at the key strength (1: 128 bits, 3: 256), and frames it
// as the entry's data: salt (from the caller's random bytes), password
// verifier, the encrypted bytes, and the 10-byte authentication code.
void EncryptAesEntry(const std::string& password, uint8_t strength, const uint8_t* salt, std::vector<uint8_t>& data);

// Either cipher over data that comes in parts, in order (aesStrength 0:
// the traditional cipher, whose check byte needs crc32 first): StartEntryCipher
// gives what goes in front of the data (the encryption header, or AES's salt
// from random and verifier), EncryptEntryBytes encrypts the data in place,
// FinishEntryCipher gives what follows it (AES's code; nothing for the
// traditional cipher). One entry at a time: the engine keeps the keys.
std::vector<uint8_t> StartEntryCipher(const std::string& password, uint8_t aesStrength, uint32_t crc32,
                                      const uint8_t* random);
void EncryptEntryBytes(uint8_t aesStrength, uint8_t* bytes, size_t count);
std::vector<uint8_t> FinishEntryCipher(uint8_t aesStrength);
