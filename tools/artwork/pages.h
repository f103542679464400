// Previews of the hand-written resources: the two pages of the program (news.html, help.html) in a
// QTextBrowser at the sizes the window shows them, and kestrani.svg beside the drawn icon.
#pragma once

#include <QString>

namespace artwork {

// Writes news.png, help.png (the first screen), help_full.png (the whole page) and
// kestrani_svg.png (the SVG rendered at 256 pixels) into outDir; resourcesDir holds pages/ and
// kestrani.svg. Returns false when one cannot be read.
bool renderPreviews(const QString& resourcesDir, const QString& outDir);

} // namespace artwork
