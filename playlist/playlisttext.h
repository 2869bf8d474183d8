#pragma once
// Texts the playlist window shows, computed here so the window only draws them.
#include <QString>
#include <cstdint>

// A track's length in the item list, seconds truncated, in a form that fits the list's 35-pixel
// duration column: minutes and seconds "nn:ss" below 100 minutes, the minutes counted past 59
// (3 723 000 ms shows "62:03"); from 100 minutes on hours and minutes ("1h40").
QString DurationText(int32_t duration);

// The open dialog's filter from the engine's three extension lists (native, plug-in, add-on),
// each a run of patterns carrying its own separators, as description/pattern pairs joined by "|".
QString OpenDialogFilter(const QString& native, const QString& plugin, const QString& addOn);
