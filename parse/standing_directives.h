// Which robots directives stand for a page rendered in the browser. Search
// engines read a page's directives in the HTML they fetch, whether or not
// they render it: a noindex or nofollow there holds whatever the page's
// scripts make of it, and one a script adds holds for those that render.
// The page data keeps the directives that stand; every column, finding,
// filter, link figure and sitemap reads them there, and the directives of
// the rendered document stay beside them for the rules that compare the
// two documents.
#pragma once

#include "core/records/directives.h"

namespace quarnel::parse {

// The rendered document's directives when its robots meta contents keep
// every restriction of the fetched HTML's (a flag set, a value given): the
// script changed nothing that search engines obey, or only added. Otherwise
// the fetched HTML's, with each robots meta content of the rendered
// document that adds a restriction to them (its flags, the values they
// lack). X-Robots-Tag headers are the same in both.
core::Directives standing_directives(const core::Directives& fetched, const core::Directives& rendered);

}  // namespace quarnel::parse
