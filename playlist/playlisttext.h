#pragma once
// Texts the playlist window shows, computed here so the window only draws them.
#include <QString>
#include <cstdint>

// A track's length in the item list: the milliseconds taken as a time of day, "nn:ss" with the
// minutes and seconds past the full hour, seconds truncated (3 723 000 ms shows "02:03").
QString DurationText(int32_t duration);

// The open dialog's filter from the engine's three extension lists (native, plug-in, add-on),
// each a run of patterns carrying its own separators, as description/pattern pairs joined by "|".
QString OpenDialogFilter(const QString& native, const QString& plugin, const QString& addOn);
