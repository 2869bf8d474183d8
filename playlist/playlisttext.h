#pragma once
// Texts the playlist window shows, computed here so the window only draws them.
#include <QString>
#include <QStringList>
#include <cstdint>

// A track's length in the item list, seconds truncated, in a form that fits the list's 35-pixel
// duration column: minutes and seconds "nn:ss" below 100 minutes, the minutes counted past 59
// (3 723 000 ms shows "62:03"); from 100 minutes on hours and minutes ("1h40").
QString DurationText(int32_t duration);

// The open dialog's filter from the engine's three extension lists (native, plug-in, add-on),
// each a run of patterns carrying its own separators, as description/pattern pairs joined by "|".
QString OpenDialogFilter(const QString& native, const QString& plugin, const QString& addOn);

// The open dialog's filter as the Qt file dialog takes it: one name filter per description and
// pattern pair, "description (pattern pattern ...)", the patterns split at ";". The dialog shows
// the description alone (it hides the details in parentheses). Pairs without a pattern are left out.
QStringList OpenDialogNameFilters(const QString& filter);

// The length of the current track as the time display shows it: "nn:ss" below one hour, from
// one hour on "hh:nn:ss" with the hours counted within a day (a length of a day or more wraps).
QString LengthText(uint32_t ms);
