#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

namespace yrt {

// The part of a caption that a row can show: its first graphemes, as many
// as no row is wide enough to hold, and whether the caption goes on after
// them. A name can be as long as the file makes it, and shaping a caption
// whole costs its length at every paint, measure and hit test, where a row
// shows a few dozen graphemes of it; the tree draws, measures, names to
// screen readers and hints only this head. What the row's caption is stays
// the whole of it (the model's display role).
//
// The head holds at most kGraphemes graphemes and kUnits UTF-16 units, and
// no grapheme longer than kClusterUnits units: of a base with thousands of
// marks stacked on it, the base and its first marks (more than the 30 marks
// in a row that stream-safe text ever carries). A caption longer than that
// is cut after its last whole grapheme, or inside such a grapheme (where
// the first marks still end within kUnits).
struct CaptionHead {
    // The model role that gives a row's head.
    static constexpr int Role = Qt::UserRole + 16;
    static constexpr qsizetype kGraphemes = 320;
    static constexpr qsizetype kUnits = 2048;
    static constexpr qsizetype kClusterUnits = 32;

    QString text;
    bool cut = false; // the caption goes on after text
};

// The head of a caption.
CaptionHead captionHead(QStringView caption);
// The head of a caption given in UTF-8, read as QString::fromUtf8 reads it,
// reading no more of it than the head can take.
CaptionHead captionHead(std::string_view caption);

// What screen readers are told a row of this caption is named: the head,
// and after a cut one an ellipsis and the caption's length ("... (16777216
// characters)").
QString accessibleCaption(std::string_view caption);

// How many characters a caption given in UTF-8 holds: the bytes that begin
// one (of well-formed UTF-8, its characters).
std::size_t characterCount(std::string_view caption);

} // namespace yrt

Q_DECLARE_METATYPE(yrt::CaptionHead)
