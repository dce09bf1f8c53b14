#pragma once
// The one fixed-pitch font of the window: amount fields, the request review, receipts and
// their rulers keep their columns only in a font whose characters all have the same width.

#include <QFont>

// The theme's fixed font when it really is fixed-pitch; otherwise a font asked for by the
// Monospace style hint; otherwise the first installed family that is fixed-pitch. Without a
// desktop theme the first can be any font the font configuration maps "monospace" to.
// Chosen once per process (the application must exist).
QFont FixedPitchFont();
