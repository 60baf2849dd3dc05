#pragma once

#include "caption_head.h"

#include <QString>
#include <Qt>

#include <string_view>
#include <vector>

class QFontMetrics;

namespace yrt {

// A caption's head as a row shows it. Bidi control characters (the
// Bidi_Control set: U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069)
// are invisible and reorder the text around them, so a name holding them
// could show its characters out of their order, or pass for another name.
// The C1 controls (U+0080-U+009F) and DEL are invisible too, and U+009C
// would even make Qt's elision read the caption as alternatives. Each such
// character shows instead as a mark: its abbreviation ("RLO") between thin
// spaces, kept apart from the text around it as a left-to-right isolate,
// drawn on a box of its own. No character of a name draws a box, so two
// different names never look alike, and with no control left in it, the
// caption shows its characters in the order the bidi rules give them. Each
// caption is laid out as a paragraph of its own: nothing of one row's text
// reaches the next.
struct ShownCaption {
    struct Mark {
        qsizetype start = 0; // in text
        qsizetype length = 0;
    };
    QString text;            // the head with the marks in place
    std::vector<Mark> marks; // in order
    bool cut = false;        // the caption goes on after the head
};

ShownCaption shownCaption(const CaptionHead& head);

// A name as a hint shows it beside other text: its head with the marks in
// place, isolated (FSI ... PDI) so that its letters cannot reorder what
// stands around it, and after a cut head an ellipsis and the name's length.
QString isolatedName(std::string_view name);

// The abbreviation a character shows as, or nothing for a character that
// shows as itself.
QStringView markOf(char32_t character);

// What Qt's elision puts for the part of a text it leaves out, with these
// metrics: the ellipsis character where the font has one, else three dots.
QString ellipsisOf(const QFontMetrics& metrics);

// The caption's text as a row of any width shows it: a cut head ends in an
// ellipsis.
QString boundedText(const ShownCaption& caption, const QFontMetrics& metrics);

// The caption's text as a row width pixels wide shows it, elided in mode:
// QFontMetrics::elidedText of boundedText. As the head holds more than a
// row shows, this is Qt's elision of the whole caption wherever the head
// does not fit. A cut head has no end to show, so it keeps its start in
// every mode.
QString elidedCaption(const ShownCaption& caption, const QFontMetrics& metrics,
                      Qt::TextElideMode mode, int width);

} // namespace yrt
