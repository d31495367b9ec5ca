//! id = "thin_content_by_template"
//! name = "Thin Content by Template"
//! version = "1.0.0"
//! author = "Quarnel"
//! description = "Groups pages into templates by the first URL path segment and flags thin content against a per-template minimum word count and against the template's own median."
//! tab_title = "Templates"
//!
//! [[columns]]
//! id = "tpl_template"
//! label = "Template"
//! type = "text"
//!
//! [[columns]]
//! id = "tpl_min_words"
//! label = "Template Min Words"
//! type = "number"
//!
//! [[columns]]
//! id = "tpl_thin"
//! label = "Thin For Template"
//! type = "bool"
//!
//! [[settings]]
//! id = "default_min_words"
//! label = "Default minimum words"
//! type = "number"
//! default = 300
//! min = 0
//!
//! [[settings]]
//! id = "rules"
//! label = "Per-template minimums (name=words;name=words)"
//! type = "text"
//! default = "blog=600;products=120;category=80;tag=50"
//!
//! [[settings]]
//! id = "relative_ratio"
//! label = "Flag pages below this fraction of the template median"
//! type = "number"
//! default = 0.4
//! min = 0
//! max = 1
//!
//! [[settings]]
//! id = "min_template_pages"
//! label = "Pages needed before comparing against a template median"
//! type = "number"
//! default = 5
//! min = 2

// Pages grouped into templates by their first path segment, each checked
// against its template's minimum and against the template's median.

// A page cut short has more words than it was read with.
fn checkable(page) {
  page.is_html && page.is_internal && page.status == 200 && page.indexable && !page.cut
}

fn is_digits(text) {
  if text == "" { return false; }
  for c in text { if c < '0' || c > '9' { return false; } }
  true
}

fn template_of(path) {
  for segment in path.split("/") {
    if segment == "" { continue; }
    if is_digits(segment) { return "{id}"; }
    if segment.contains('.') { return "(file)"; }
    return segment.to_lower();
  }
  "/"
}

fn minimum_for(template) {
  let rules = setting("rules");
  if type_of(rules) == "string" {
    for piece in rules.split(";") {
      let parts = piece.split("=");
      if parts.len() != 2 { continue; }
      let name = parts[0];
      name.trim();
      let number = parts[1];
      number.trim();
      if name.to_lower() == template && is_digits(number) { return parse_int(number); }
    }
  }
  setting("default_min_words")
}

fn median(counts) {
  let sorted = counts;
  sorted.sort();
  sorted[sorted.len() / 2]
}

// Template -> [[url, words], ...] over the checkable pages of the crawl.
fn groups(site) {
  let rows = [];
  site.each_page(|page| {
    if checkable(page) { rows.push([template_of(page.path), page.url, page.word_count]); }
    true
  });
  rows.sort(|a, b| if a[0] < b[0] { -1 } else if a[0] > b[0] { 1 } else { 0 });
  let out = [];
  let i = 0;
  while i < rows.len() {
    let pages = [];
    let j = i;
    while j < rows.len() && rows[j][0] == rows[i][0] {
      pages.push([rows[j][1], rows[j][2]]);
      j += 1;
    }
    out.push([rows[i][0], pages]);
    i = j;
  }
  out
}

fn on_page(page) {
  if !checkable(page) { return; }
  let template = template_of(page.path);
  let minimum = minimum_for(template);
  let thin = page.word_count < minimum;
  let issues = [];
  if thin {
    issues.push(#{ id: "thin_for_template", kind: "notice", impact: "medium",
      description: "The page has fewer words than the minimum for its template.",
      fix: "Expand the main content or consolidate/noindex the page.",
      detail: `${page.word_count} words < ${minimum} for template '${template}'` });
  }
  #{ columns: #{ tpl_template: template, tpl_min_words: minimum, tpl_thin: thin }, issues: issues }
}

fn on_crawl_complete(ctx) {
  let min_pages = setting("min_template_pages");
  let ratio = setting("relative_ratio");
  let summary = #{};
  let issues = [];
  for group in groups(ctx.site) {
    let template = group[0];
    let pages = group[1];
    let counts = [];
    for p in pages { counts.push(p[1]); }
    let mid = median(counts);
    summary[template] = #{ pages: pages.len(), median_words: mid };
    if pages.len() < min_pages { continue; }
    let minimum = minimum_for(template);
    let limit = mid * ratio;
    for p in pages {
      if issues.len() >= 500 { break; }
      if p[1] >= minimum && p[1] < limit {
        issues.push(#{ id: "thin_vs_template_median", kind: "improvement", impact: "low",
          description: "The page is much shorter than other pages of the same template.",
          fix: "Compare it with its siblings and add the missing content, or merge it.",
          detail: `${p[1]} words vs median ${mid} for '${template}'`, url: p[0] });
      }
    }
  }
  state_set("templates", summary);
  #{ issues: issues }
}

fn on_tab_activate(ctx) {
  let rows = [];
  for group in groups(ctx.site) {
    let template = group[0];
    let pages = group[1];
    let minimum = minimum_for(template);
    let counts = [];
    let sum = 0;
    let thin = 0;
    for p in pages {
      counts.push(p[1]);
      sum += p[1];
      if p[1] < minimum { thin += 1; }
    }
    let sorted = counts;
    sorted.sort();
    rows.push([template, pages.len(), minimum, median(counts), sum / pages.len(), sorted[0],
               sorted[sorted.len() - 1], thin]);
  }
  rows.sort(|a, b| b[7] - a[7]);
  #{ headers: ["Template", "Pages", "Min Words", "Median", "Average", "Shortest", "Longest", "Thin Pages"],
     rows: rows }
}
