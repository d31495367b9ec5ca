let t = "Alpha beta 42 gamma-delta ÄÖ";
let r = [regex_match(t, `(?i)beta`), regex_find_all(t, `\d+`), regex_captures(t, `(\w+) (\w+)`),
         regex_replace(t, `(\w+)`, "<$1>"), contains_ci(t, "äö"), count_words(t), normalize_space("  a \t b "),
         json_parse(`{"a": [1, 2.5, null, {"b": "c"}]}`), json_stringify(#{x: [1, ()], y: 'z'}),
         url_host("HTTPS://Example.COM/a?b#c"), url_path("https://x/a/b?q"), same_host("https://www.a/", "http://a/"),
         host_matches("https://sub.gov/", ".GOV"), join([1, "a", 'b'], "-"), today().len(), current_year() > 2000];
state_set("k", r);
state_set("big", "x");
let back = state_get("k");
state_remove("big");
try { regex_match("x", "(") } catch (e) { r.push(e) }
try { json_parse("{") } catch (e) { r.push(e) }
[back == r, state_keys(), setting("none"), settings()]
