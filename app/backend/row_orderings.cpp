/*
 * Compares two table rows for an in-memory sort, one function per table. Each picks a column, gets
 * a three-way result from the small helpers, lets directed() turn it round when the sort is
 * descending, and answers whether the first row comes before the second. Keeping the three-way
 * result until the end is what lets a tie be told from "after" and passed on to a tie-break. Equal
 * rows answer false in both directions, as a standard sort requires.
 */
#include "app/backend/row_orderings.h"

#include <bit>
#include <compare>
#include <cstdint>

namespace quarnel::app {
namespace {

using Order = std::weak_ordering;

template <class T>
Order three_way(const T& a, const T& b) {
  if (a < b) return Order::less;
  if (b < a) return Order::greater;
  return Order::equivalent;
}

// compare() promises only a sign, so the result is mapped by sign and not by value.
Order texts(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? Order::less : c > 0 ? Order::greater : Order::equivalent;
}

template <class T>
Order optionals(const std::optional<T>& a, const std::optional<T>& b) {
  // Reached when at least one side is absent: false sorts before true, so absent comes before
  // present, and two absent values tie.
  if (!a || !b) return three_way(a.has_value(), b.has_value());
  return three_way(*a, *b);
}

// Numeric order; a pair that does not compare (NaN) is equal.
Order floats(double a, double b) {
  if (a < b) return Order::less;
  if (b < a) return Order::greater;
  return Order::equivalent;
}

Order optional_floats(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return three_way(a.has_value(), b.has_value());
  return floats(*a, *b);
}

// The IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
Order total_order(double a, double b) {
  auto key = [](double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    // Flipping the 63 lower bits of a negative value makes larger magnitudes smaller keys, as
    // integer order needs. -0.0 becomes -1 and +0.0 stays 0, so -0.0 comes just before +0.0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
  };
  return three_way(key(a), key(b));
}

// Comparing 0 with the result swaps less and greater and leaves a tie a tie. Absent values
// therefore come last in a descending sort.
Order directed(Order o, bool descending) { return descending ? 0 <=> o : o; }

}  // namespace

bool card_row_before(const core::CardRow& a, const core::CardRow& b, store::CardSort sort, bool descending) {
  using S = store::CardSort;
  // Ranks the kinds explicitly, so the order does not hang on the enum's values.
  auto kind_rank = [](core::CardKind k) { return k == core::CardKind::product ? 0 : 1; };
  Order o = Order::equivalent;
  switch (sort) {
    case S::kind: o = three_way(kind_rank(a.kind), kind_rank(b.kind)); break;
    case S::title: o = optionals(a.title, b.title); break;
    case S::missing_openai: o = three_way(a.missing_openai, b.missing_openai); break;
    case S::missing_merchant: o = three_way(a.missing_merchant, b.missing_merchant); break;
    case S::not_found: o = three_way(a.not_found, b.not_found); break;
    case S::internal_rank: o = optional_floats(a.internal_rank, b.internal_rank); break;
    case S::priority: o = optional_floats(a.priority, b.priority); break;
    case S::bot_hits: o = three_way(a.bot_hits, b.bot_hits); break;
    case S::url:
    case S::built_at: o = texts(a.url, b.url); break;
  }
  // Ties answer false, so a stable sort leaves tied cards in their incoming order.
  return directed(o, descending) < 0;
}

bool bot_hit_row_before(const store::BotHitRow& a, const store::BotHitRow& b, const std::optional<std::string>& sort,
                        bool descending) {
  const std::string column = sort.value_or("");
  Order o = Order::equivalent;
  // Returns early because the URL is itself the tie-break.
  if (column == "url") return directed(texts(a.url, b.url), descending) < 0;
  if (column == "hits") {
    o = directed(three_way(a.hits, b.hits), descending);
  } else if (column == "last") {
    o = directed(optionals(a.last, b.last), descending);
  } else if (column == "errors") {
    o = directed(three_way(a.errors, b.errors), descending);
  } else if (column == "status") {
    o = directed(optionals(a.status, b.status), descending);
  } else if (column == "matched") {
    o = directed(three_way(a.matched, b.matched), descending);
  } else if (column == "indexability") {
    o = directed(optionals(a.indexability, b.indexability), descending);
  } else {
    // An absent or unknown column lands here. The operands are swapped instead of going through
    // directed(), so 9 hits come before 5 for either value of descending.
    o = three_way(b.hits, a.hits);  // largest first, whatever the direction
  }
  if (o != 0) return o < 0;
  // Not passed through directed(), so tied rows stay in ascending URL order under a descending
  // column.
  return texts(a.url, b.url) < 0;
}

bool imported_row_before(const store::ImportedRow& a, const store::ImportedRow& b,
                         const std::optional<std::string>& sort, bool descending,
                         const std::vector<store::ImportColumn>& columns) {
  Order o = Order::equivalent;
  if (!sort) {
    // The direction applies to this default as well, unlike the default of the bot hits.
    o = texts(a.url, b.url);
  } else if (*sort == "source") {
    o = texts(a.source, b.source);
  } else if (*sort == "matched") {
    o = three_way(a.matched, b.matched);
  } else {
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].name == *sort) {
        // With two columns of the same name, the first one decides.
        position = i;
        break;
      }
    }
    if (!position) {
      o = texts(a.url, b.url);
    } else if (columns[*position].numeric) {
      auto number = [&](const store::ImportedRow& r) {
        // A row can hold fewer cells than there are columns, so the index is checked before use.
        return *position < r.values.size() ? r.values[*position].number.value_or(0.0) : 0.0;
      };
      o = total_order(number(a), number(b));
    } else {
      // Static, because the lambda below returns a reference that must outlive its call.
      static const std::string kEmpty;
      auto text = [&](const store::ImportedRow& r) -> const std::string& {
        return *position < r.values.size() ? r.values[*position].text : kEmpty;
      };
      o = texts(text(a), text(b));
    }
  }
  return directed(o, descending) < 0;
}

bool broken_link_before(const store::BrokenLinkRow& a, const store::BrokenLinkRow& b,
                        const std::optional<std::pair<store::BrokenLinkSort, bool>>& sort) {
  using S = store::BrokenLinkSort;
  if (sort) {
    Order o = Order::equivalent;
    switch (sort->first) {
      case S::source: o = texts(a.source, b.source); break;
      case S::destination: o = texts(a.destination, b.destination); break;
      case S::status: o = three_way(a.status, b.status); break;
      case S::anchor: o = texts(a.anchor, b.anchor); break;
      // Enums compare by their underlying value, so renumbering them changes the order users see.
      case S::kind: o = three_way(static_cast<int>(a.kind), static_cast<int>(b.kind)); break;
      case S::position: o = three_way(static_cast<int>(a.position), static_cast<int>(b.position)); break;
      case S::scope: o = three_way(a.is_internal, b.is_internal); break;
      case S::follow: o = three_way(a.nofollow, b.nofollow); break;
    }
    // The second of the pair is true for descending.
    o = directed(o, sort->second);
    if (o != 0) return o < 0;
  }
  // Reached without a chosen column or when it ties, and always ascending.
  if (a.status != b.status) return a.status < b.status;
  if (const Order o = texts(a.destination, b.destination); o != 0) return o < 0;
  return texts(a.source, b.source) < 0;
}

}  // namespace quarnel::app
