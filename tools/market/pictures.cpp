/*
 * Finds a picture by host and path, applies the behaviour its entry asks for, and makes the bytes
 * afresh from the entry and a seed drawn from host, path and catalogue seed, so that no picture
 * has to be stored.
 */
#include "market/pictures.h"

#include "market/det_random.h"
#include "market/picture_bytes.h"

namespace kestrani::market {

namespace {

bool is_number(const std::string* text) {
  if (text == nullptr || text->empty())
    return false;
  for (char c : *text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

const std::string* param(const QueryParams& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name)
      return &value;
  return nullptr;
}

} // namespace

Answer PictureHosts::answer(std::string_view host, std::string_view path,
                            const QueryParams& params) {
  const PictureEntry* entry = catalogue_.find_picture(host, path);
  if (entry == nullptr)
    return not_found();
  switch (entry->behaviour) {
  case PictureBehaviour::flaky: {
    std::string key(host);
    key += path;
    // Only flaky pictures touch the counter, keyed by host and path; an odd count gets the 503, an
    // even one goes on to the picture.
    if (flaky_.next(key) % 2 == 1)
      return {503, "text/plain", ""};
    break;
  }
  case PictureBehaviour::html_error:
    return {200, "text/html;charset=UTF-8", picture_error_page()};
  case PictureBehaviour::needs_size_query:
    // Only the form of w and h is checked; their values do not change the picture's size.
    if (!is_number(param(params, "w")) || !is_number(param(params, "h")))
      return {400, "text/html;charset=UTF-8",
              "<!DOCTYPE html>\n<html><body><h1>400 Bad Request</h1><p>w and h are "
              "required</p></body></html>\n"};
    break;
  case PictureBehaviour::normal:
    break;
  }
  std::string name(host);
  name += path;
  return {200, picture_content_type(entry->format),
          picture_bytes(entry->format, entry->size, hash_text(name, catalogue_.settings().seed))};
}

} // namespace kestrani::market
