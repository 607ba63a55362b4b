/*
 * Builds the tree of elements that describes a view. A builder function makes an Element with a
 * Data of some kind, and the chained setters then write into that same Data and pass the element
 * on as an rvalue, so a whole element is written as one expression. Setters replace what was
 * there: of two calls for the same property, the last one counts.
 */
#include <algorithm>

#include "ui/element_data.h"

namespace quillmoor {

// A name that is already present keeps its place in the list and gets the new value, so each name
// occurs once and the order stays that of first setting.
void Element::Data::set_attr(std::string name, std::string v) {
  auto it =
      std::find_if(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == name; });
  if (it != attrs.end()) {
    it->second = std::move(v);
  } else {
    attrs.emplace_back(std::move(name), std::move(v));
  }
}

// "a.big.red" gives the tag "a" and the class attribute "big red"; ".card" has no tag and becomes
// a div. Empty names are skipped, so "p..x" gives just "x".
Element::Element(std::string_view tag_and_classes) : m_data(std::make_shared<Data>()) {
  m_data->kind = Data::Kind::Tag;
  auto dot = tag_and_classes.find('.');
  m_data->tag = std::string(tag_and_classes.substr(0, dot));
  if (m_data->tag.empty()) m_data->tag = "div";
  if (dot == std::string_view::npos) return;
  std::string classes;
  auto rest = tag_and_classes.substr(dot + 1);
  while (!rest.empty()) {
    auto next = rest.find('.');
    auto one = rest.substr(0, next);
    if (!one.empty()) {
      if (!classes.empty()) classes += ' ';
      classes += one;
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  // Text such as "p." names no class, and then no class attribute is set at all.
  if (!classes.empty()) m_data->set_attr("class", std::move(classes));
}

// The new body has the kind Nothing, so setters used on nothing() store their values without
// turning it into a tag.
Element::Data& Element::data() {
  // A default-constructed element is nothing; building on it gives it a body of its own.
  if (!m_data) m_data = std::make_shared<Data>();
  return *m_data;
}

// Replaces the classes given with the tag too: "div.a" followed by cls("b") has the class "b"
// only.
Element&& Element::cls(std::string class_string) && {
  data().set_attr("class", std::move(class_string));
  return std::move(*this);
}

Element&& Element::attr(std::string name, std::string v) && {
  data().set_attr(std::move(name), std::move(v));
  return std::move(*this);
}

Element&& Element::value(std::string v) && {
  data().value = std::move(v);
  return std::move(*this);
}

Element&& Element::disabled(bool d) && {
  data().disabled = d;
  return std::move(*this);
}

Element&& Element::style(std::string inline_style) && {
  data().set_attr("style", std::move(inline_style));
  return std::move(*this);
}

Element&& Element::html(std::string inner_html) && {
  data().html = std::move(inner_html);
  return std::move(*this);
}

Element&& Element::html_blocks(std::vector<std::string> blocks) && {
  data().html_blocks = std::move(blocks);
  return std::move(*this);
}

Element&& Element::key(std::string k) && {
  data().key = std::move(k);
  // Kept apart from the text of the key, so that an empty key still counts as one.
  data().keyed = true;
  return std::move(*this);
}

Element&& Element::children(std::vector<Element> kids) && {
  data().kids = std::move(kids);
  return std::move(*this);
}

Element&& Element::text(std::string t) && {
  data().kids.clear();
  // The namespace is spelled out because the member function of the same name hides the free one
  // here.
  data().kids.push_back(quillmoor::text(std::move(t)));
  return std::move(*this);
}

namespace {
// An empty function stays empty, so that the element does not listen for clicks.
Element::Data::Handler click_handler(std::function<void()> handler, bool stops) {
  // Wrapped in the lambda below, an empty function would look like a real handler and throw
  // std::bad_function_call when run.
  if (!handler) return {};
  return {[h = std::move(handler)](const std::string&) { h(); }, stops};
}
}  // namespace

Element&& Element::on_click(std::function<void()> handler) && {
  data().handler(PageEvent::Click) = click_handler(std::move(handler), false);
  return std::move(*this);
}

// Shares one slot with on_click, so whichever is called last decides both the function and whether
// the click stops here.
Element&& Element::on_click_stop(std::function<void()> handler) && {
  data().handler(PageEvent::Click) = click_handler(std::move(handler), true);
  return std::move(*this);
}

Element&& Element::on_input(std::function<void(const std::string&)> handler) && {
  data().handler(PageEvent::Input) = {std::move(handler), false};
  return std::move(*this);
}

Element&& Element::on_key(std::function<void(const std::string&)> handler) && {
  data().handler(PageEvent::Key) = {std::move(handler), false};
  return std::move(*this);
}

Element&& Element::on_scroll(std::function<void(const std::string&)> handler) && {
  data().handler(PageEvent::Scroll) = {std::move(handler), false};
  return std::move(*this);
}

Element&& Element::focus(std::uint64_t request) && {
  data().focus_request = request;
  return std::move(*this);
}

Element&& Element::reveal(bool on) && {
  data().reveal = on;
  return std::move(*this);
}

Element text(std::string t) {
  auto d = std::make_shared<Element::Data>();
  d->kind = Element::Data::Kind::Text;
  d->text = std::move(t);
  return Element(std::move(d));
}

Element el(std::string_view tag_and_classes, std::vector<Element> kids) {
  return Element(tag_and_classes).children(std::move(kids));
}

Element el(std::string_view tag_and_classes, std::string t) {
  return Element(tag_and_classes).text(std::move(t));
}

Element nothing() {
  return Element();
}

// The classes travel in the field that a text node uses for its text; the kind tells the two
// apart.
Element body_class(std::string classes) {
  auto d = std::make_shared<Element::Data>();
  d->kind = Element::Data::Kind::BodyClass;
  d->text = std::move(classes);
  return Element(std::move(d));
}

Element fragment(std::vector<Element> kids) {
  auto d = std::make_shared<Element::Data>();
  d->kind = Element::Data::Kind::Fragment;
  d->kids = std::move(kids);
  return Element(std::move(d));
}

namespace detail {
Element make_view_element(std::shared_ptr<ViewDesc> desc) {
  auto d = std::make_shared<Element::Data>();
  d->kind = Element::Data::Kind::View;
  d->view = std::move(desc);
  return Element(std::move(d));
}
}  // namespace detail

}  // namespace quillmoor
