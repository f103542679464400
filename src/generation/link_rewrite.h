#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

// One link of a description and the text that takes its place ("" removes it).
struct LinkRewrite {
  std::string link; // "http://" and the address, as it stands in the text
  std::string replacement;
};

// Rewrites every link of the list in text, in one pass over it. Links compare
// without ASCII letter case. Where several links of the list start at the same
// place, the one earliest in the list is taken, and the text after the
// replaced link is read on from its end: the outcome of replacing each link
// everywhere in the order of the list, one link after the other, as long as no
// link holds a further "http://" and no removal joins text into a new link.
// Time grows with the text's length times the depth the list's links share
// (a few dozen bytes for real links), not with the number of links.
std::string rewrite_links(std::string_view text, const std::vector<LinkRewrite>& rewrites);

} // namespace kestrani
