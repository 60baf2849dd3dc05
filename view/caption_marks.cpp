/*
 * Turns a caption's head into the text a row or hint displays. shownCaption replaces each control
 * that markOf names with an isolated abbreviation and records where it put it; isolatedName wraps
 * that result for use inside other text. For rows, boundedText and elidedCaption then fit the text
 * to the font and width. No state is kept between calls.
 */
#include "caption_marks.h"

#include <QFontMetrics>

#include <array>
#include <utility>

namespace yrt {

namespace {

// The bidi controls by their names in the bidi algorithm, DEL and the C1
// controls by theirs in ISO 6429.
constexpr std::array<std::pair<char16_t, const char16_t*>, 12> kBidiControls = {{
    {u'\u061C', u"ALM"},
    {u'\u200E', u"LRM"},
    {u'\u200F', u"RLM"},
    {u'\u202A', u"LRE"},
    {u'\u202B', u"RLE"},
    {u'\u202C', u"PDF"},
    {u'\u202D', u"LRO"},
    {u'\u202E', u"RLO"},
    {u'\u2066', u"LRI"},
    {u'\u2067', u"RLI"},
    {u'\u2068', u"FSI"},
    {u'\u2069', u"PDI"},
}};
// Indexed by character minus 0x80, so the order is the meaning: U+0085 takes entry 5, NEL.
constexpr std::array<const char16_t*, 32> kC1Controls = {
    u"PAD", u"HOP", u"BPH", u"NBH", u"IND", u"NEL", u"SSA", u"ESA", u"HTS", u"HTJ", u"VTS",
    u"PLD", u"PLU", u"RI",  u"SS2", u"SS3", u"DCS", u"PU1", u"PU2", u"STS", u"CCH", u"MW",
    u"SPA", u"EPA", u"SOS", u"SGC", u"SCI", u"CSI", u"ST",  u"OSC", u"PM",  u"APC"};

constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';
constexpr char16_t kThinSpace = u'\u2009';

} // namespace

QStringView markOf(char32_t character) {
    if (character == 0x7F) {
        return u"DEL";
    }
    if (character >= 0x80 && character <= 0x9F) {
        return kC1Controls[character - 0x80];
    }
    for (const auto& [control, name] : kBidiControls) {
        if (character == control) {
            return name;
        }
    }
    return {};
}

ShownCaption shownCaption(const CaptionHead& head) {
    ShownCaption shown;
    shown.cut = head.cut;
    // Every character the marks stand for is one unit.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < head.text.size(); ++i) {
        const QStringView mark = markOf(head.text[i].unicode());
        if (mark.isEmpty()) {
            continue;
        }
        // The plain run since the last mark goes in first, so that start is an offset into the new
        // text, not the head. For "a", U+202E, "b", the mark starts at 1 and is 7 units long (two
        // isolates, two spaces, "RLO"), and plain becomes 2.
        shown.text += QStringView(head.text).mid(plain, i - plain);
        const qsizetype start = shown.text.size();
        shown.text += kLeftToRightIsolate;
        shown.text += kThinSpace;
        shown.text += mark;
        shown.text += kThinSpace;
        shown.text += kPopDirectionalIsolate;
        shown.marks.push_back({start, shown.text.size() - start});
        plain = i + 1;
    }
    // A mark leaves plain at 1 or more, so zero means none was found and the head's string is
    // taken as it is.
    if (plain == 0) {
        shown.text = head.text;
    } else {
        shown.text += QStringView(head.text).mid(plain);
    }
    return shown;
}

QString isolatedName(std::string_view name) {
    const ShownCaption shown = shownCaption(captionHead(name));
    QString text = QChar(u'\u2068') + shown.text + QChar(u'\u2069');
    // Added after the closing isolate, so the count is not part of the name's own direction run.
    if (shown.cut) {
        text += QStringLiteral("\u2026 (%1 characters)").arg(characterCount(name));
    }
    return text;
}

QString ellipsisOf(const QFontMetrics& metrics) {
    // Qt chooses it as it elides; any text it has to cut shows the choice.
    const QString probe(8, u'm');
    // Half the probe's own width forces a cut in whatever font; what follows the surviving m's is
    // the ellipsis.
    const QString elided =
        metrics.elidedText(probe, Qt::ElideRight, metrics.horizontalAdvance(probe) / 2);
    qsizetype kept = 0;
    while (kept < elided.size() && elided[kept] == u'm') {
        ++kept;
    }
    return elided.mid(kept);
}

QString boundedText(const ShownCaption& caption, const QFontMetrics& metrics) {
    return caption.cut ? caption.text + ellipsisOf(metrics) : caption.text;
}

QString elidedCaption(const ShownCaption& caption, const QFontMetrics& metrics,
                      Qt::TextElideMode mode, int width) {
    if (!caption.cut) {
        return metrics.elidedText(caption.text, mode, width);
    }
    const QString text = boundedText(caption, metrics);
    // Eliding in the middle or on the left would present the head's last characters as the
    // caption's end.
    return mode == Qt::ElideNone ? text : metrics.elidedText(text, Qt::ElideRight, width);
}

} // namespace yrt
