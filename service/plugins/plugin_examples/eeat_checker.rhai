//! id = "eeat"
//! name = "E-E-A-T Checker"
//! version = "1.0.0"
//! author = "Quarnel"
//! description = "Scores Experience, Expertise, Authoritativeness and Trust signals per page (author byline, About/Contact/Privacy/Terms links, organization schema, authority citations, dates, HTTPS) and flags weak pages."
//! tab_title = "E-E-A-T"
//!
//! [[columns]]
//! id = "eeat_score"
//! label = "E-E-A-T Score"
//! type = "number"
//!
//! [[columns]]
//! id = "eeat_author"
//! label = "Author Byline"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_about"
//! label = "About Link"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_contact"
//! label = "Contact Link"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_privacy"
//! label = "Privacy Link"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_terms"
//! label = "Terms Link"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_org_schema"
//! label = "Organization Schema"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_citations"
//! label = "Authority Citations"
//! type = "number"
//!
//! [[columns]]
//! id = "eeat_dates"
//! label = "Dates Present"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_https"
//! label = "HTTPS"
//! type = "bool"
//!
//! [[columns]]
//! id = "eeat_missing"
//! label = "Missing Signals"
//! type = "text"
//!
//! [[settings]]
//! id = "min_words"
//! label = "Only evaluate pages with at least N words"
//! type = "number"
//! default = 150
//! min = 0
//!
//! [[settings]]
//! id = "min_citations"
//! label = "Authority citations needed for full credit"
//! type = "number"
//! default = 1
//! min = 0
//!
//! [[settings]]
//! id = "low_score"
//! label = "Flag pages scoring below"
//! type = "number"
//! default = 40
//! min = 0
//! max = 100
//!
//! [[settings]]
//! id = "authority_domains"
//! label = "Extra authority domains (comma separated)"
//! type = "text"
//! default = ""

// E-E-A-T signals of a page: who wrote it, who stands behind the site, what
// it cites and when it was written. Patterns are written in backticks, which
// keep backslashes as they are.

fn patterns() {
  #{
    about_path: `(?i)(^|/)(about|about-us|who-we-are|our-story|our-team|team|chi-siamo|qui-sommes-nous|ueber-uns)(/|\.|$)`,
    about_text: `(?i)^\s*(about( us)?|who we are|our story|our team|chi siamo)\s*$`,
    contact_path: `(?i)(^|/)(contact|contact-us|contacts|get-in-touch|contatti|kontakt)(/|\.|$)`,
    contact_text: `(?i)^\s*(contact( us)?|get in touch|contatti|kontakt)\s*$`,
    privacy_path: `(?i)(^|/)(privacy|privacy-policy|privacy-notice|cookie-policy|datenschutz)(/|\.|$)`,
    privacy_text: `(?i)privacy|cookie policy`,
    terms_path: `(?i)(^|/)(terms|terms-of-service|terms-and-conditions|terms-of-use|tos|condizioni|agb)(/|\.|$)`,
    terms_text: `(?i)terms (of (service|use)|and conditions|& conditions)|conditions`,
    byline: `(?:Written by|Reviewed by|Edited by|Posted by|Author:|By)\s+[A-Z][\p{L}'.-]+`,
    visible_date: `(?i)\b(published|updated|last (updated|modified|reviewed)|posted|modified)\b[^\n]{0,30}\b((19|20)\d{2}|\d{1,2}[/.]\d{1,2}[/.]\d{2,4})`,
    iso_date: `\b(19|20)\d{2}-\d{2}-\d{2}\b`,
    organization: `^(Organization|LocalBusiness|Corporation|NewsMediaOrganization|NGO|EducationalOrganization|GovernmentOrganization|OnlineStore|Store|MedicalOrganization|Person)$`,
    json_author: `"author"\s*:`,
    json_date: `"(datePublished|dateModified|dateCreated)"`,
  }
}

// Public-sector, academic and international suffixes, then reference,
// science and news sites; the setting adds more.
fn authority_domains() {
  let domains = ["gov", "edu", "mil", "int", "gov.uk", "ac.uk", "gc.ca", "gov.au", "edu.au", "europa.eu",
                 "ac.jp", "go.jp", "wikipedia.org", "britannica.com", "nature.com", "sciencedirect.com",
                 "springer.com", "ieee.org", "acm.org", "w3.org", "reuters.com", "apnews.com", "bbc.co.uk"];
  let extra = setting("authority_domains");
  if type_of(extra) == "string" {
    for piece in extra.split(",") {
      let d = piece;
      d.trim();
      if d != "" { domains.push(d); }
    }
  }
  domains
}

fn is_internal_hyperlink(link) {
  link.kind == "hyperlink" && !link.external
}

fn signals(page, p, domains) {
  let s = #{ author: false, about: false, contact: false, privacy: false, terms: false,
             organization: false, citations: 0, dates: false, https: page.is_https };
  let cited = [];
  for link in page.links {
    if type_of(link.rel) == "string" && contains_ci(link.rel, "author") { s.author = true; }
    if link.kind != "hyperlink" { continue; }
    if link.external {
      let host = url_host(link.to);
      if host != "" && !cited.contains(host) {
        for d in domains {
          if host_matches(link.to, d) { cited.push(host); break; }
        }
      }
      continue;
    }
    let path = url_path(link.to);
    let anchor = link.anchor;
    if !s.about && (regex_match(path, p.about_path) || regex_match(anchor, p.about_text)) { s.about = true; }
    if !s.contact && (regex_match(path, p.contact_path) || regex_match(anchor, p.contact_text)) { s.contact = true; }
    if !s.privacy && (regex_match(path, p.privacy_path) || regex_match(anchor, p.privacy_text)) { s.privacy = true; }
    if !s.terms && (regex_match(path, p.terms_path) || regex_match(anchor, p.terms_text)) { s.terms = true; }
  }
  s.citations = cited.len();
  for t in page.structured_types {
    if t == "Person" { s.author = true; }
    if regex_match(t, p.organization) { s.organization = true; }
  }
  for block in page.json_ld {
    if !s.author && regex_match(block, p.json_author) { s.author = true; }
    if !s.dates && regex_match(block, p.json_date) { s.dates = true; }
  }
  if !s.author && regex_match(page.text, p.byline) { s.author = true; }
  if !s.dates && "last-modified" in page.headers { s.dates = true; }
  if !s.dates && (regex_match(page.text, p.visible_date) || regex_match(page.text, p.iso_date)) { s.dates = true; }
  s
}

fn score(s, min_citations) {
  let total = 0;
  let missing = [];
  if s.author { total += 20; } else { missing.push("author"); }
  if s.organization { total += 10; } else { missing.push("org-schema"); }
  if s.about { total += 10; } else { missing.push("about"); }
  if s.contact { total += 10; } else { missing.push("contact"); }
  if s.privacy { total += 5; } else { missing.push("privacy"); }
  if s.terms { total += 5; } else { missing.push("terms"); }
  if min_citations <= 0 || s.citations >= min_citations {
    total += 15;
  } else {
    if s.citations > 0 { total += 7; }
    missing.push("citations");
  }
  if s.dates { total += 15; } else { missing.push("dates"); }
  if s.https { total += 10; } else { missing.push("https"); }
  #{ score: total, missing: missing }
}

// The findings of a page, in the order on_page raises them.
fn page_findings() {
  #{
    not_https: #{ kind: "error", impact: "high",
      description: "Page is served over HTTP, which weakens trust signals.",
      fix: "Serve the page over HTTPS and redirect HTTP to HTTPS." },
    no_author: #{ kind: "notice", impact: "medium",
      description: "No author byline, author link or Person/author structured data found.",
      fix: "Show who wrote or reviewed the content and link to an author page; add author to Article schema." },
    no_dates: #{ kind: "improvement", impact: "low",
      description: "No publication or modification date found.",
      fix: "Show visible published/updated dates and add datePublished/dateModified to structured data." },
    no_citations: #{ kind: "improvement", impact: "low",
      description: "The page does not cite any authoritative external source.",
      fix: "Back claims with links to primary sources (government, university, standards bodies, reputable press)." },
    no_org_schema: #{ kind: "improvement", impact: "low",
      description: "No Organization/LocalBusiness/Person structured data found.",
      fix: "Add Organization JSON-LD with name, logo, sameAs profiles and contact details." },
    low_score: #{ kind: "notice", impact: "medium",
      description: "Overall E-E-A-T score is low.",
      fix: "Address the missing signals listed in the E-E-A-T Missing Signals column." },
  }
}

fn raise(findings, id) {
  let f = findings[id];
  #{ id: id, kind: f.kind, impact: f.impact, description: f.description, fix: f.fix }
}

fn evaluable(page) {
  page.is_html && page.is_internal && page.status == 200 && page.indexable && !page.cut && page.word_count >= setting("min_words")
}

fn on_load(ctx) {
  info(`E-E-A-T checker ready (API v${ctx.api_version})`);
}

fn on_page(page) {
  if !page.is_html || !page.is_internal { return; }
  let s = signals(page, patterns(), authority_domains());
  let min_citations = setting("min_citations");
  let r = score(s, min_citations);
  let missing = join(r.missing, ", ");
  let columns = #{
    eeat_score: r.score, eeat_author: s.author, eeat_about: s.about, eeat_contact: s.contact,
    eeat_privacy: s.privacy, eeat_terms: s.terms, eeat_org_schema: s.organization,
    eeat_citations: s.citations, eeat_dates: s.dates, eeat_https: s.https, eeat_missing: missing,
  };
  let issues = [];
  if evaluable(page) {
    let f = page_findings();
    if !s.https { issues.push(raise(f, "not_https")); }
    if !s.author { issues.push(raise(f, "no_author")); }
    if !s.dates { issues.push(raise(f, "no_dates")); }
    if min_citations > 0 && s.citations < min_citations { issues.push(raise(f, "no_citations")); }
    if !s.organization { issues.push(raise(f, "no_org_schema")); }
    if r.score < setting("low_score") {
      let low = raise(f, "low_score");
      low.detail = `score ${r.score}/100, missing: ${missing}`;
      issues.push(low);
    }
  }
  #{ columns: columns, issues: issues }
}

fn on_crawl_complete(ctx) {
  let p = patterns();
  let domains = authority_domains();
  let min_citations = setting("min_citations");
  let found = #{ about: false, contact: false, privacy: false, terms: false };
  let root = ();
  let root_depth = 1000000;
  let evaluated = 0;
  let total = 0;
  let cut = 0;
  ctx.site.each_page(|page| {
    if !page.is_html || !page.is_internal { return true; }
    if page.depth < root_depth { root_depth = page.depth; root = page.url; }
    if page.cut { cut += 1; }
    // Once the site has shown all four pages, its links need no more reading.
    if !(found.about && found.contact && found.privacy && found.terms) {
      for link in page.links {
        if !is_internal_hyperlink(link) { continue; }
        let path = url_path(link.to);
        if !found.about && regex_match(path, p.about_path) { found.about = true; }
        if !found.contact && regex_match(path, p.contact_path) { found.contact = true; }
        if !found.privacy && regex_match(path, p.privacy_path) { found.privacy = true; }
        if !found.terms && regex_match(path, p.terms_path) { found.terms = true; }
      }
    }
    if evaluable(page) {
      evaluated += 1;
      // on_page kept the page's score in its column; a page it gave none
      // (its call failed) is scored here.
      let kept = stored_column(page.url, "eeat_score");
      total += if type_of(kept) == "i64" { kept } else { score(signals(page, p, domains), min_citations).score };
    }
    true
  });
  let issues = [];
  // A page cut short may hold the link behind its cut: the site is said to
  // lack a page only when every page was read whole.
  if cut > 0 {
    info(`E-E-A-T: ${cut} pages were cut at the page size limit; the site-wide About/Contact/Privacy/Terms checks are not told`);
  }
  if root != () && cut == 0 {
    let missing_pages = [
      ["about", "site_no_about", "medium", "an About page"],
      ["contact", "site_no_contact", "high", "a Contact page"],
      ["privacy", "site_no_privacy", "high", "a Privacy Policy"],
      ["terms", "site_no_terms", "low", "Terms of Service"],
    ];
    for m in missing_pages {
      if found[m[0]] { continue; }
      issues.push(#{ id: m[1], kind: "notice", impact: m[2],
        description: `No link to ${m[3]} was found anywhere on the site.`,
        fix: `Publish ${m[3]} and link to it from the site-wide header or footer.`,
        url: root });
    }
  }
  let average = if evaluated > 0 { total / evaluated } else { 0 };
  state_set("last_run", #{ evaluated: evaluated, average_score: average, found: found, finished: today() });
  info(`E-E-A-T: ${evaluated} pages evaluated, average score ${average}`);
  #{ issues: issues }
}

fn on_tab_activate(ctx) {
  let p = patterns();
  let domains = authority_domains();
  let min_citations = setting("min_citations");
  let rows = [];
  let html_pages = 0;
  let evaluated = 0;
  ctx.site.each_page(|page| {
    if !page.is_html || !page.is_internal { return true; }
    html_pages += 1;
    if !evaluable(page) { return true; }
    evaluated += 1;
    if rows.len() >= 5000 { return true; }
    let s = signals(page, p, domains);
    let r = score(s, min_citations);
    rows.push([page.url, r.score, s.citations, join(r.missing, ", ")]);
    true
  });
  rows.sort(|a, b| a[1] - b[1]);
  let tab = #{ headers: ["URL", "E-E-A-T Score", "Authority Citations", "Missing Signals"], rows: rows };
  // The pages left out are told, with the rule that left them out.
  if evaluated < html_pages {
    tab.note = `${html_pages - evaluated} of ${html_pages} internal HTML pages are not listed: E-E-A-T evaluates those with status 200 that are indexable, not cut at the page size limit and have at least ${setting("min_words")} words.`;
  }
  tab
}

fn settings_changed(ctx) {
  info(`settings updated: min_words=${setting("min_words")}, low_score=${setting("low_score")}`);
}
