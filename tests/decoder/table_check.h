// Reading and checking decoding tables the way the inflater reads them.
#pragma once

#include <string>
#include <vector>

#include "inflate/huffman.h"

// The entry that the input bits (next bit = bit 0) reach in a table of
// first-level width L; *usedBits gets the bits the code takes in all.
const DecodeEntry* Lookup(const DecodeEntry* table, int L, unsigned bits, int* usedBits);

// The number of tables the decoder can reach from the first-level table of
// width L: that table and every distinct sub-table behind its links.
int TableCount(const DecodeEntry* table, int L);

// Builds the tables of lengths with every symbol direct and checks them
// against canonical decoding: every bit string of the longest length must
// reach its symbol's entry (the right symbol, kind and length), or kind 99
// where no code matches; the result must say over-subscribed, incomplete
// or complete as the lengths do. "" when all holds, else what failed.
std::string CheckTables(const std::vector<int>& lengths, int requestedBits);
