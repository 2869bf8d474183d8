#pragma once
// Ordering of playlist items, shared by every sort of a group.
#include "tmediainf.h"

#include <cstdint>

// The sort keys, numbered as the program has always numbered them.
enum TSortKey : uint8_t { skFileName = 0, skTitle = 1, skArtist = 2, skAlbum = 3, skOpenIndex = 4 };

// Negative, zero or positive as a sorts before, with or after b. Text keys compare code unit by
// code unit after mapping a-z to A-Z (no other letters are folded); a prefix sorts first. The
// open-index key compares the numbers.
int CompareItems(const TMediaInf& a, const TMediaInf& b, int key);

// Makes the record's title key match its title, so that a sort by title need not read the title
// again. The reader and the model call it for every record they make or give a new title; a
// sort by title reads the titles changed elsewhere, whose keys no longer match.
void UpdateTitleKey(TMediaInf& item);

// Sorts the group by the key. Items with equal keys keep their relative order.
void SortGroup(TMediaGroup& group, int key);
