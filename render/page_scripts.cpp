/*
 * Keeps JavaScript as constant text and hands it out in two ways. Scripts without options come
 * back as views of static storage, while those with options are joined into a new string from
 * fixed pieces and the options written as JavaScript literals. The axe engine sits in the binary's
 * read-only data between two assembler labels. It has to be evaluated in a page before the
 * accessibility run, whose text refers to the global `axe`.
 */
#include "render/page_scripts.h"

#include "core/json/writer.h"

// axe.min.js as it was installed when the program was built.
asm(".pushsection .rodata\n"
    ".global quarnel_axe_script_begin\n"
    "quarnel_axe_script_begin:\n"
    ".incbin \"" QUARNEL_AXE_SCRIPT "\"\n"
    ".global quarnel_axe_script_end\n"
    "quarnel_axe_script_end:\n"
    ".popsection\n");
// Declared as arrays, not pointers, because a label has only an address: the array name yields
// that address, while a pointer would be loaded from the script's first bytes.
extern "C" const char quarnel_axe_script_begin[];
extern "C" const char quarnel_axe_script_end[];

namespace quarnel::render {

namespace {

// The copy goes node by node into a fresh document that has no browsing
// context, so nothing in it runs or loads. An explicit stack instead of
// recursion: deep documents must not exhaust the page's call stack.
constexpr std::string_view kSnapshotScript = R"JS((function (options) {
  var doc = document;
  var doctype = '';
  var dt = doc.doctype;
  if (dt) {
    doctype = '<!DOCTYPE ' + dt.name;
    if (dt.publicId) {
      doctype += ' PUBLIC "' + dt.publicId + '"';
    } else if (dt.systemId) {
      doctype += ' SYSTEM';
    }
    if (dt.systemId) doctype += ' "' + dt.systemId + '"';
    doctype += '>\n';
  }
  var root = doc.documentElement;
  if (!root) return '';
  if (!options.shadow && !options.iframes) return doctype + root.outerHTML;
  var inert = doc.implementation.createHTMLDocument('');
  var holder = inert.createElement('div');
  var stack = [[root, holder, null, 0]];
  function pushChildren(nodes, parent, anchor, depth) {
    for (var i = nodes.length - 1; i >= 0; i--) stack.push([nodes[i], parent, anchor, depth]);
  }
  while (stack.length) {
    var task = stack.pop();
    var node = task[0], parent = task[1], anchor = task[2], depth = task[3];
    var copy = inert.importNode(node, false);
    parent.insertBefore(copy, anchor);
    if (node.nodeType !== 1) continue;
    // A template's content is no child of it; outerHTML still shows it.
    if (node.tagName === 'TEMPLATE' && node.content) copy.content.appendChild(inert.importNode(node.content, true));
    var childAnchor = null;
    if (options.shadow && node.shadowRoot) {
      var shadow = inert.createElement('quarnel-shadow-root');
      copy.appendChild(shadow);
      childAnchor = shadow;
      pushChildren(node.shadowRoot.childNodes, shadow, null, depth);
    }
    pushChildren(node.childNodes, copy, childAnchor, depth);
    if (options.iframes && node.tagName === 'IFRAME' && depth < 6) {
      var frameDoc = null;
      try { frameDoc = node.contentDocument; } catch (e) { frameDoc = null; }
      if (frameDoc && frameDoc.body) {
        var frame = inert.createElement('quarnel-iframe');
        var src = node.getAttribute('src');
        if (!src) {
          try { src = frameDoc.location ? String(frameDoc.location.href) : ''; } catch (e) { src = ''; }
        }
        frame.setAttribute('data-src', src || '');
        parent.insertBefore(frame, anchor);
        pushChildren(frameDoc.body.childNodes, frame, null, depth + 1);
      }
    }
  }
  return doctype + holder.firstChild.outerHTML;
}))JS";

// `buffered` brings in entries recorded before the script started; the four observers share one
// 100 ms wait, and an unsupported type gives an empty list. Layout shifts are summed in windows: a
// shift joins if under 1000 ms after the previous one and under 5000 ms after the window's first.
// Shifts of 0.1 at 0 ms, 0.05 at 800 ms and 0.2 at 2500 ms form windows of 0.15 and 0.2, so cls is
// 0.2. Blocking time counts what exceeds 50 ms, so a 120 ms task adds 70; without a first
// contentful paint it stays null.
constexpr std::string_view kPerformanceScript = R"JS((async function () {
  function observe(type) {
    return new Promise(function (resolve) {
      var entries = [];
      var observer;
      try {
        observer = new PerformanceObserver(function (list) {
          entries.push.apply(entries, list.getEntries());
        });
        observer.observe({type: type, buffered: true});
      } catch (e) {
        resolve([]);
        return;
      }
      setTimeout(function () {
        try { entries.push.apply(entries, observer.takeRecords()); } catch (e) {}
        observer.disconnect();
        resolve(entries);
      }, 100);
    });
  }
  function ms(v) {
    return typeof v === 'number' && isFinite(v) && v >= 0 ? Math.round(v) : null;
  }
  var lists = await Promise.all(['largest-contentful-paint', 'layout-shift', 'longtask', 'paint'].map(observe));
  var lcps = lists[0], shifts = lists[1], tasks = lists[2], paints = lists[3];
  var nav = performance.getEntriesByType('navigation')[0] || {};
  var lcp = lcps.length ? lcps[lcps.length - 1] : null;
  var lcpElement = null;
  if (lcp) {
    var el = lcp.element;
    if (el) {
      lcpElement = el.tagName.toLowerCase();
      if (el.id) lcpElement += '#' + el.id;
      if (typeof el.className === 'string' && el.className.trim()) {
        lcpElement += '.' + el.className.trim().split(/\s+/).slice(0, 2).join('.');
      }
    } else if (lcp.url) {
      lcpElement = lcp.url;
    }
  }
  var best = 0, sum = 0, first = 0, prev = 0;
  shifts.forEach(function (e) {
    if (e.hadRecentInput) return;
    if (sum > 0 && e.startTime - prev < 1000 && e.startTime - first < 5000) {
      sum += e.value;
    } else {
      sum = e.value;
      first = e.startTime;
    }
    prev = e.startTime;
    if (sum > best) best = sum;
  });
  var fcp = null;
  paints.forEach(function (p) { if (p.name === 'first-contentful-paint') fcp = p; });
  var tbt = null;
  if (fcp) {
    tbt = 0;
    tasks.forEach(function (t) {
      if (t.startTime + t.duration > fcp.startTime) tbt += Math.max(0, t.duration - 50);
    });
    tbt = Math.round(tbt);
  }
  return JSON.stringify({
    lcp_ms: lcp ? ms(lcp.startTime) : null,
    lcp_element: lcpElement,
    cls: Math.round(best * 1000) / 1000,
    tbt_ms: tbt,
    fcp_ms: fcp ? ms(fcp.startTime) : null,
    ttfb_ms: ms(nav.responseStart),
    dcl_ms: ms(nav.domContentLoadedEventEnd),
    load_ms: ms(nav.loadEventEnd)
  });
})())JS";

// The head stops right before a value and the tail opens with the semicolon that ends the
// statement, so an array literal must stand between them.
constexpr std::string_view kAxeRunHead = "(async function () {\nvar tags = ";
// An empty tag list leaves `runOnly` unset. Each rule keeps at most 50 nodes, and their HTML is
// cut to 500 code points; Array.from splits by code point, so the cut never halves a surrogate
// pair. Passed and inapplicable rules are reduced to counts.
constexpr std::string_view kAxeRunTail = R"JS(;
  var options = {resultTypes: ['violations', 'incomplete']};
  if (tags.length) options.runOnly = {type: 'tag', values: tags};
  var result = await axe.run(document, options);
  function trim(rule) {
    return {
      id: rule.id,
      impact: rule.impact,
      description: rule.description,
      help: rule.help,
      helpUrl: rule.helpUrl,
      tags: rule.tags,
      nodes: rule.nodes.slice(0, 50).map(function (n) {
        return {
          html: Array.from(n.html || '').slice(0, 500).join(''),
          target: n.target,
          impact: n.impact,
          failureSummary: n.failureSummary
        };
      })
    };
  }
  return JSON.stringify({
    axe_version: axe.version,
    url: result.url,
    violations: result.violations.map(trim),
    incomplete: result.incomplete.map(trim),
    passes: result.passes.length,
    inapplicable: result.inapplicable.length
  });
})())JS";

}  // namespace

// The constant is a bare function expression, and the call appended here makes it run. With both
// flags false the script returns outerHTML without copying. Otherwise children are pushed in
// reverse so that they pop in document order, a shadow root's content lands after the host's
// ordinary children, and a frame's content follows its iframe element, down to six nested levels.
std::string dom_snapshot_script(bool shadow, bool iframes) {
  std::string text(kSnapshotScript);
  text += "({shadow: ";
  // Spelled out as words because appending a bool to a std::string would add a single control
  // character.
  text += shadow ? "true" : "false";
  text += ", iframes: ";
  text += iframes ? "true" : "false";
  text += "})";
  return text;
}

std::string_view performance_script() {
  return kPerformanceScript;
}

std::string_view axe_engine_script() {
  // The embedded file has no terminating NUL, so the length must come from the distance between
  // the labels.
  return std::string_view(quarnel_axe_script_begin,
                          static_cast<std::size_t>(quarnel_axe_script_end - quarnel_axe_script_begin));
}

// A JSON array of strings is also a valid JavaScript literal, so the tags "a" and "b" turn the
// first statement into `var tags = ["a","b"];`.
std::string axe_run_script(const std::vector<std::string>& tags) {
  std::string list = "[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) list += ',';
    // The tag becomes part of script source; a bare quote inside it would end the literal early
    // and break the syntax.
    core::json::append_quoted(list, tags[i]);
  }
  list += ']';
  return std::string(kAxeRunHead) + list + std::string(kAxeRunTail);
}

}  // namespace quarnel::render
