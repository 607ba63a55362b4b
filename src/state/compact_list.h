#pragma once

// A list of records kept compactly: the texts of every record lie one after another in one
// buffer, and each record is a small fixed row of their lengths. A project's lists hold
// 100,000 posts and more, of which a view materialises only the few rows it shows; a
// `std::vector` of the records themselves would spend most of its memory on string headers
// and on one heap block per text.
//
// A layout `Fields` says how a record is kept:
//   - `Record`: the record type;
//   - `texts`: its text members, kept in the buffer;
//   - `words`: text members with few distinct values (a language, a folder), kept once each
//     in a table and named by their place in it;
//   - `flags`: its `bool` members;
//   - `has_rest(record)`, `rest_of(record)` and `add_rest(record, rest)`: the members the row
//     does not keep, which records read for a list leave empty. A record that has them keeps
//     them beside the rows, so every record comes back as it went in.
// Records come back by value, and `row(i)` reads one row's texts in place.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor {

template <class Fields>
class CompactList {
 public:
  using Record = typename Fields::Record;
  using value_type = Record;
  using size_type = std::size_t;
  static constexpr std::size_t kTexts = Fields::texts.size();
  static constexpr std::size_t kWords = Fields::words.size();
  static_assert(Fields::flags.size() <= 7, "one bit of a row's flags marks a kept rest");

  struct Data;

  // One record in place: its texts as views into the list, valid until the list changes
  // (a move of the list keeps them).
  class RowRef {
   public:
    RowRef() = default;
    RowRef(const Data& data, std::size_t index) : m_data(&data), m_index(index) {}
    std::string_view text(std::size_t field) const { return m_data->text_of(m_index, field); }
    const std::string& word(std::size_t field) const { return m_data->word_of(m_index, field); }
    bool flag(std::size_t field) const { return m_data->rows[m_index].flags >> field & 1u; }
    std::size_t index() const { return m_index; }
    Record record() const { return m_data->get(m_index); }

   private:
    const Data* m_data = nullptr;
    std::size_t m_index = 0;
  };
  using Row = typename Fields::template Row<RowRef>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = Record;
    using pointer = void;

    // The record, held for the length of an expression: `it->title`.
    struct Arrow {
      Record record;
      const Record* operator->() const { return &record; }
    };

    const_iterator() = default;
    const_iterator(const CompactList* list, std::size_t at) : m_list(list), m_at(at) {}
    Record operator*() const { return (*m_list)[m_at]; }
    Arrow operator->() const { return {(*m_list)[m_at]}; }
    Record operator[](difference_type n) const { return (*m_list)[m_at + n]; }
    const_iterator& operator++() { return ++m_at, *this; }
    const_iterator operator++(int) { return {m_list, m_at++}; }
    const_iterator& operator--() { return --m_at, *this; }
    const_iterator operator--(int) { return {m_list, m_at--}; }
    const_iterator& operator+=(difference_type n) { return m_at += n, *this; }
    const_iterator& operator-=(difference_type n) { return m_at -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
    }
    bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
    auto operator<=>(const const_iterator& other) const { return m_at <=> other.m_at; }

   private:
    const CompactList* m_list = nullptr;
    std::size_t m_at = 0;
  };
  using iterator = const_iterator;

  CompactList() = default;
  CompactList(const CompactList& other)
      : m_data(other.m_data ? std::make_unique<Data>(*other.m_data) : nullptr) {}
  CompactList(CompactList&&) noexcept = default;
  CompactList& operator=(const CompactList& other) {
    if (this != &other) m_data = other.m_data ? std::make_unique<Data>(*other.m_data) : nullptr;
    return *this;
  }
  CompactList& operator=(CompactList&&) noexcept = default;
  CompactList(const std::vector<Record>& records) { assign(records.begin(), records.end()); }
  CompactList(std::vector<Record>&& records) { take(std::move(records)); }
  CompactList(std::initializer_list<Record> records) { assign(records.begin(), records.end()); }
  CompactList& operator=(const std::vector<Record>& records) {
    clear();
    assign(records.begin(), records.end());
    return *this;
  }
  CompactList& operator=(std::vector<Record>&& records) {
    clear();
    take(std::move(records));
    return *this;
  }
  CompactList& operator=(std::initializer_list<Record> records) {
    clear();
    assign(records.begin(), records.end());
    return *this;
  }

  std::size_t size() const { return m_data ? m_data->rows.size() : 0; }
  bool empty() const { return size() == 0; }
  Record operator[](std::size_t i) const { return m_data->get(i); }
  Record at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("CompactList::at");
    return m_data->get(i);
  }
  Record front() const { return m_data->get(0); }
  Record back() const { return m_data->get(size() - 1); }
  Row row(std::size_t i) const { return Row(RowRef(*m_data, i)); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // `texts` is the bytes of text the records will hold, when it is known.
  void reserve(std::size_t records, std::size_t texts = 0) {
    data().rows.reserve(records);
    if (texts) data().text.reserve(texts);
  }
  // Gives back the room kept for records to come, once a list is complete.
  void shrink_to_fit() {
    if (!m_data) return;
    m_data->rows.shrink_to_fit();
    m_data->text.shrink_to_fit();
    m_data->rest.shrink_to_fit();
  }
  void clear() { m_data.reset(); }
  // The bytes the list holds on the heap.
  std::size_t heap_bytes() const {
    if (!m_data) return 0;
    std::size_t bytes = sizeof(Data) + m_data->rows.capacity() * sizeof(m_data->rows[0]) +
                        m_data->text.capacity() + m_data->words.capacity() * sizeof(std::string) +
                        m_data->rest.capacity() * sizeof(m_data->rest[0]);
    for (const std::string& word : m_data->words)
      if (word.capacity() >= sizeof(std::string)) bytes += word.capacity() + 1;
    return bytes;
  }

  void push_back(const Record& record) {
    data().add(record, [&] { return Fields::rest_of(record); });
  }
  void push_back(Record&& record) {
    data().add(record, [&] { return Fields::rest_of(std::move(record)); });
  }
  // Appends row `i` of `other`, its texts copied as they are.
  void push_back(const CompactList& other, std::size_t i) {
    // Its own row is read out first: the texts it would copy move as the buffer grows.
    if (&other == this) return push_back(other[i]);
    data().add_row(*other.m_data, i);
  }
  // Appends a record given as its texts and its words, each in the layout's order, and its
  // flags (bit k for `flags[k]`); it has no rest.
  void push_row(const std::array<std::string_view, kTexts>& texts,
                const std::array<std::string_view, kWords>& words, std::uint8_t flags) {
    data().add_texts(texts, words, static_cast<std::uint8_t>(flags & ~kRestFlag));
  }

  std::vector<Record> to_vector() const { return {begin(), end()}; }

  bool operator==(const CompactList& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
      if (!m_data->same_row(i, *other.m_data, i)) return false;
    return true;
  }
  bool operator==(const std::vector<Record>& records) const {
    return size() == records.size() && std::equal(begin(), end(), records.begin());
  }

  // The rows, texts and words of a list, apart from the list object, so that views of its
  // rows stay valid when the list is moved.
  struct Data {
    struct StoredRow {
      std::uint32_t at = 0;
      std::array<std::uint32_t, kTexts> size{};
      std::array<std::uint32_t, kWords> word{};
      std::uint8_t flags = 0;
    };

    std::vector<StoredRow> rows;
    std::string text;
    std::vector<std::string> words;
    // The rest of the records that have one, by row, in the rows' order.
    std::vector<std::pair<std::size_t, Record>> rest;
    std::array<std::uint32_t, kWords> last_word{};

    template <class Rest>
    void add(const Record& record, Rest rest_of) {
      std::array<std::string_view, kTexts> texts;
      for (std::size_t k = 0; k < kTexts; ++k) texts[k] = record.*Fields::texts[k];
      std::array<std::string_view, kWords> named;
      for (std::size_t k = 0; k < kWords; ++k) named[k] = record.*Fields::words[k];
      std::uint8_t flags = 0;
      for (std::size_t k = 0; k < Fields::flags.size(); ++k)
        if (record.*Fields::flags[k]) flags |= static_cast<std::uint8_t>(1u << k);
      const bool has_rest = Fields::has_rest(record);
      if (has_rest) flags |= kRestFlag;
      add_texts(texts, named, flags);
      if (has_rest) rest.emplace_back(rows.size() - 1, rest_of());
    }

    void add_texts(const std::array<std::string_view, kTexts>& texts,
                   const std::array<std::string_view, kWords>& named, std::uint8_t flags) {
      StoredRow row;
      row.at = static_cast<std::uint32_t>(text.size());
      std::size_t length = 0;
      for (const std::string_view t : texts) length += t.size();
      if (text.size() + length > UINT32_MAX)
        throw std::length_error("CompactList: the texts exceed 4 GiB");
      for (std::size_t k = 0; k < kTexts; ++k) {
        row.size[k] = static_cast<std::uint32_t>(texts[k].size());
        text.append(texts[k]);
      }
      for (std::size_t k = 0; k < kWords; ++k) row.word[k] = word_index(k, named[k]);
      row.flags = flags;
      rows.push_back(row);
    }

    void add_row(const Data& other, std::size_t i) {
      const StoredRow& from = other.rows[i];
      std::array<std::string_view, kTexts> texts;
      for (std::size_t k = 0; k < kTexts; ++k) texts[k] = other.text_of(i, k);
      std::array<std::string_view, kWords> named;
      for (std::size_t k = 0; k < kWords; ++k) named[k] = other.word_of(i, k);
      add_texts(texts, named, from.flags);
      if (from.flags & kRestFlag) rest.emplace_back(rows.size() - 1, other.rest_at(i));
    }

    std::uint32_t word_index(std::size_t field, std::string_view word) {
      const std::uint32_t last = last_word[field];
      if (last < words.size() && words[last] == word) return last;
      if (words.size() <= kSearchedWords) {
        for (std::size_t i = 0; i < words.size(); ++i)
          if (words[i] == word) return last_word[field] = static_cast<std::uint32_t>(i);
      }
      words.emplace_back(word);
      return last_word[field] = static_cast<std::uint32_t>(words.size() - 1);
    }

    std::string_view text_of(std::size_t i, std::size_t field) const {
      const StoredRow& row = rows[i];
      std::size_t at = row.at;
      for (std::size_t k = 0; k < field; ++k) at += row.size[k];
      return std::string_view(text).substr(at, row.size[field]);
    }
    const std::string& word_of(std::size_t i, std::size_t field) const {
      return words[rows[i].word[field]];
    }
    const Record& rest_at(std::size_t i) const {
      const auto it =
          std::lower_bound(rest.begin(), rest.end(), i,
                           [](const auto& kept, std::size_t at) { return kept.first < at; });
      return it->second;
    }

    Record get(std::size_t i) const {
      Record record;
      const StoredRow& row = rows[i];
      std::size_t at = row.at;
      for (std::size_t k = 0; k < kTexts; ++k) {
        (record.*Fields::texts[k]).assign(text, at, row.size[k]);
        at += row.size[k];
      }
      for (std::size_t k = 0; k < kWords; ++k) record.*Fields::words[k] = words[row.word[k]];
      for (std::size_t k = 0; k < Fields::flags.size(); ++k)
        record.*Fields::flags[k] = row.flags >> k & 1u;
      if (row.flags & kRestFlag) Fields::add_rest(record, rest_at(i));
      return record;
    }

    bool same_row(std::size_t i, const Data& other, std::size_t j) const {
      const StoredRow& a = rows[i];
      const StoredRow& b = other.rows[j];
      if (a.flags != b.flags || a.size != b.size) return false;
      std::size_t length = 0;
      for (std::uint32_t size : a.size) length += size;
      if (std::string_view(text).substr(a.at, length) !=
          std::string_view(other.text).substr(b.at, length))
        return false;
      for (std::size_t k = 0; k < kWords; ++k)
        if (word_of(i, k) != other.word_of(j, k)) return false;
      return !(a.flags & kRestFlag) || rest_at(i) == other.rest_at(j);
    }
  };

 private:
  static constexpr std::uint8_t kRestFlag = 0x80;
  // A table this small is searched whole for a word; a larger one only at its last hit,
  // so that a list whose every record has its own folder stays linear to build. A word
  // kept twice costs room, never correctness.
  static constexpr std::size_t kSearchedWords = 32;

  Data& data() {
    if (!m_data) m_data = std::make_unique<Data>();
    return *m_data;
  }

  // Room for exactly the records from `first` to `last`, so that a list built whole keeps
  // nothing spare.
  template <class It>
  void reserve_for(It first, It last) {
    std::size_t texts = m_data ? m_data->text.size() : 0;
    for (It it = first; it != last; ++it)
      for (const auto text : Fields::texts) texts += ((*it).*text).size();
    reserve(size() + static_cast<std::size_t>(std::distance(first, last)), texts);
  }
  template <class It>
  void assign(It first, It last) {
    if (first == last) return;
    reserve_for(first, last);
    for (; first != last; ++first) push_back(*first);
  }
  void take(std::vector<Record>&& records) {
    if (records.empty()) return;
    reserve_for(records.begin(), records.end());
    for (Record& record : records) push_back(std::move(record));
    std::vector<Record>().swap(records);
  }

  std::unique_ptr<Data> m_data;
};

}  // namespace quillmoor
