//! id = "seo"
//! name = "SEO"
//! tab_title = "T"
//! [[columns]]
//! id = "c"
//! type = "number"
//! [[settings]]
//! id = "s"
//! type = "select"
//! options = ["a", "b"]
fn on_tab_activate(ctx) {}
