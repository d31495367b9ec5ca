fn on_page(page) {
  let cols = #{};
  cols.words = page;
  #{ columns: cols, issues: [#{id: "x"}] }
}
fn manifest() { #{id: "a", name: "b", columns: [["c1"]]} }
