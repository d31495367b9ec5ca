//! id = "heading_structure"
//! name = "Heading Structure"
//! version = "1.0.0"
//! author = "Quarnel"
//! description = "Audits H1/H2 usage: missing, empty, multiple or overly long H1, H1 identical to the title, repeated H2s, long pages without subheadings, and H1s duplicated across the site."
//! tab_title = "Headings"
//!
//! [[columns]]
//! id = "h1_count"
//! label = "H1 Count"
//! type = "number"
//!
//! [[columns]]
//! id = "h2_count"
//! label = "H2 Count"
//! type = "number"
//!
//! [[columns]]
//! id = "heading_problems"
//! label = "Heading Problems"
//! type = "text"
//!
//! [[settings]]
//! id = "h1_max_chars"
//! label = "Maximum H1 length (characters)"
//! type = "number"
//! default = 70
//! min = 10
//!
//! [[settings]]
//! id = "long_page_words"
//! label = "Pages with at least N words should have an H2"
//! type = "number"
//! default = 600
//! min = 0

// H1 and H2 checks per page, and H1s that several pages share.

fn checkable(page) {
  page.is_html && page.is_internal && page.status == 200 && page.indexable
}

fn normalized(text) {
  normalize_space(text).to_lower()
}

fn problems(page) {
  let found = [];
  let h1 = page.h1;
  if h1.len() == 0 {
    found.push(#{ id: "no_h1", kind: "error", impact: "high",
      description: "The page has no H1 heading.",
      fix: "Add exactly one descriptive H1 that states the page topic." });
  } else {
    if h1.len() > 1 {
      found.push(#{ id: "multiple_h1", kind: "notice", impact: "medium",
        description: `The page has ${h1.len()} H1 headings.`,
        fix: "Keep a single H1 and demote the others to H2/H3." });
    }
    let first = normalize_space(h1[0]);
    let max_chars = setting("h1_max_chars");
    if first == "" {
      found.push(#{ id: "empty_h1", kind: "error", impact: "high",
        description: "The first H1 is empty.",
        fix: "Write meaningful H1 text (not just an image or whitespace)." });
    } else {
      if first.len() > max_chars {
        found.push(#{ id: "h1_too_long", kind: "notice", impact: "low",
          description: `The H1 is longer than ${max_chars} characters.`,
          fix: "Shorten the H1 to a concise statement of the topic.",
          detail: `${first.len()} characters` });
      }
      if page.title != "" && first.to_lower() == normalized(page.title) {
        found.push(#{ id: "h1_equals_title", kind: "improvement", impact: "low",
          description: "The H1 is identical to the page title.",
          fix: "Differentiate the H1 from the title tag to cover more phrasing variants." });
      }
    }
  }
  let seen = [];
  let repeated = false;
  for h in page.h2 {
    let n = normalized(h);
    if n == "" { continue; }
    if seen.contains(n) { repeated = true; break; }
    seen.push(n);
  }
  if repeated {
    found.push(#{ id: "duplicate_h2", kind: "improvement", impact: "low",
      description: "The same H2 text is used more than once on the page.",
      fix: "Give every section its own descriptive H2." });
  }
  if page.h2.len() == 0 && page.word_count >= setting("long_page_words") {
    found.push(#{ id: "no_h2_long_page", kind: "improvement", impact: "low",
      description: "A long page has no H2 subheadings.",
      fix: "Break the content into sections with descriptive H2 headings.",
      detail: `${page.word_count} words` });
  }
  found
}

fn problem_ids(found) {
  let ids = [];
  for p in found { ids.push(p.id); }
  join(ids, ", ")
}

fn on_page(page) {
  if !checkable(page) { return; }
  let found = problems(page);
  #{
    columns: #{ h1_count: page.h1.len(), h2_count: page.h2.len(), heading_problems: problem_ids(found) },
    issues: found,
  }
}

fn on_crawl_complete(ctx) {
  // Sorted pairs of (normalised H1, URL): runs of one text are its pages.
  let pairs = [];
  ctx.site.each_page(|page| {
    if !checkable(page) || page.h1.len() == 0 { return true; }
    let text = normalized(page.h1[0]);
    if text != "" { pairs.push([text, page.url]); }
    true
  });
  pairs.sort(|a, b| if a[0] < b[0] { -1 } else if a[0] > b[0] { 1 } else { 0 });
  let issues = [];
  let groups = 0;
  let i = 0;
  while i < pairs.len() {
    let j = i + 1;
    while j < pairs.len() && pairs[j][0] == pairs[i][0] { j += 1; }
    let size = j - i;
    if size >= 2 {
      groups += 1;
      for k in i..j {
        if issues.len() >= 500 { break; }
        issues.push(#{ id: "duplicate_h1_sitewide", kind: "notice", impact: "medium",
          description: `The same H1 is used on ${size} pages.`,
          fix: "Write a unique H1 for every page.",
          detail: pairs[k][0], url: pairs[k][1] });
      }
    }
    i = j;
  }
  state_set("duplicate_h1_groups", groups);
  #{ issues: issues }
}

fn on_tab_activate(ctx) {
  let rows = [];
  ctx.site.each_page(|page| {
    if !checkable(page) { return true; }
    let found = problems(page);
    if found.len() > 0 {
      rows.push([page.url, page.h1.len(), page.h2.len(), problem_ids(found)]);
    }
    rows.len() < 5000
  });
  #{ headers: ["URL", "H1", "H2", "Problems"], rows: rows }
}
