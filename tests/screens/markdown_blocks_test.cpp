#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "screens/markdown.h"
#include "screens/raw_html.h"

namespace quillmoor::test {
namespace {

// Posts of the kinds writers keep: prose with lists, quotes, code, tables, raw HTML and
// site tags, each one a place where block-wise rendering could go wrong.
const std::string_view kPosts[] = {
    R"(---
title: "Notes from the river walk"
date: 2024-05-02
---

# Notes from the river walk

We left at dawn, when the *fog* still sat on the water. The path runs along the bank
for a good hour before it climbs into the woods.

## What to pack

- a light jacket
- water, more than you think
- a map, because the signs stop halfway

1. Start at the old mill.
2. Follow the **red** marks.

   Keep the river on your left.
3. Cross at the footbridge.

> The river does not hurry, yet it arrives.
> — a sign at the footbridge

```python
def pace(km, minutes):

    return minutes / km
```

| Stage | Distance | Time |
| --- | ---: | --- |
| Mill to bridge | 4 km | 1 h |
| Bridge to café | 2 km | 35 min |

That is all for ~~today~~ this week.
)",
    R"(+++
title = "Raw HTML in a post"
draft = true
+++

Intro paragraph with an <abbr title="HyperText Markup Language">HTML</abbr> tag.

<div class="note">

A note whose *Markdown* sits between its tags.

</div>

<!-- a comment

that spans blank lines -->

<pre>
preformatted

with a gap
</pre>

<details>
<summary>More</summary>
Hidden until opened.
</details>

<img src="/images/map.png" srcset="/images/map.png 1x, /images/map@2x.png 2x" alt="Map">

Closing words.
)",
    R"(Shortcodes and tags from site generators.

{{< figure src="cover.jpg" caption="The *cover* photo" >}}

{{% notice tip %}}
Mind the gap between the train and the platform.
{{% /notice %}}

{% include aside.html text="An aside" %}

A heading follows {#anchor}

## Section {.wide}

    indented code
    {{< not a tag here >}}

    still code

* star item
+ plus item

Text with a trailing marker {: .lead}
)",
    "Windows line endings\r\n\r\n- one\r\n- two\r\n\r\nA paragraph\r\nover two lines.\r\n\r\n"
    "```\r\ncode\r\n\r\nmore\r\n```\r\n\r\nEnd.\r\n",
    R"(A post with [a link][ref] and a definition at the end.

Some more text.

[ref]: https://example.com "Example"
)",
    R"(## Nested things

1. First step, with code inside the item:

   ```sh
   make build

   make test
   ```

2. Second step
   - a nested point
   - another, with a quote:

     > quoted inside

3. Third step

> A quote with a list:
> - one
> - two
>
> and a closing line.

Term
: not a definition list here

<details><summary>Open me</summary>

Inside the details, *emphasis* and a [link](https://example.com).

</details>

***

Last line with a hard break\
and its second line.
)",
    R"(A fence that is never closed.

~~~~
inside

still inside
~~~

~~~~

After the fence.

<script>
var a = 1;

var b = 2;
</script>

Done.
)",
};

// Text that a writer might type or paste in the middle of a post, chosen to open, close or
// join blocks.
const std::string_view kSnippets[] = {
    "\n",
    "\n\n",
    "x",
    " ",
    "```",
    "\n```\n",
    "~~~",
    "<div>",
    "</div>",
    "\n<div>\n",
    "\n\n</div>\n",
    "<!--",
    "-->",
    "- ",
    "1. ",
    "\n- item\n",
    "    ",
    "> ",
    "|",
    "| a | b |\n| - | - |\n",
    "*",
    "**",
    "[x]: /u",
    "<pre>",
    "</pre>",
    "{{< figure src=\"a.png\" >}}",
    "{{< x >}}",
    "{{<",
    ">}}",
    "\t",
    "<em>",
    "</em>",
    "<br>",
    "===",
    "---",
    "#",
    "\r\n",
    "<img src=\"b.png\">",
    "<?",
    "?>",
    "<!DOCTYPE",
    "\\",
    "`",
    "<script>",
    "</script>",
    "\r",
};

const ImageLinks kLinks = [](std::string_view src) -> std::optional<std::string> {
  if (!src.ends_with(".png") && !src.ends_with(".jpg")) return std::nullopt;
  return "/_local/" + std::string(src);
};

std::string joined(const std::vector<std::string>& blocks) {
  std::string out;
  for (const auto& block : blocks) out += block;
  return out;
}

// One random edit at a random place: an insertion, a deletion or a replacement.
void edit(std::string& text, std::mt19937& random) {
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n == 0 ? 0 : n - 1)(random);
  };
  // Half of the edits land at the start of a line, where blocks begin and end.
  std::size_t at = pick(text.size() + 1);
  if (pick(2) == 0) {
    const std::size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
    at = line == std::string::npos || at == 0 ? 0 : line + 1;
  }
  const std::string snippet(kSnippets[pick(std::size(kSnippets))]);
  switch (pick(4)) {
    case 0:
    case 1:
      text.insert(at, snippet);
      break;
    case 2:
      text.erase(at, pick(40));
      break;
    default:
      text.replace(at, pick(8), snippet);
      break;
  }
}

TEST(MarkdownBlocks, AlwaysEqualTheWholeRenderUnderRandomEdits) {
  for (std::size_t post = 0; post < std::size(kPosts); ++post) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 random(seed * 7919 + static_cast<unsigned>(post));
      std::string text(kPosts[post]);
      MarkdownBlocks blocks;
      for (int step = 0; step < 80; ++step) {
        const auto rendered = blocks.render(text, kLinks, "post");
        ASSERT_EQ(joined(rendered), render_markdown(text, kLinks))
            << "post " << post << ", seed " << seed << ", step " << step << ", text:\n"
            << text;
        if (rendered.size() > 1) {
          for (const auto& block : rendered)
            ASSERT_TRUE(is_self_contained_html(block)) << block << "\nin:\n" << text;
        }
        edit(text, random);
      }
    }
  }
}

TEST(MarkdownBlocks, SplitWhereBlocksEndAndRenderWholeWhereTheyCannot) {
  struct Case {
    const char* name;
    std::string_view markdown;
    std::size_t blocks;
  };
  const Case cases[] = {
      {"paragraphs and a heading", "# A\n\nOne.\n\nTwo.\n", 3},
      {"a loose list stays one block", "- a\n\n- b\n\nAfter.\n", 2},
      {"an item's second paragraph stays in it", "- a\n\n  more\n\nAfter.\n", 2},
      {"a fence with blank lines is one block", "```\na\n\nb\n```\n\nAfter.\n", 2},
      {"an unclosed fence takes the rest", "```\na\n\nb\n\nc\n", 1},
      {"a comment over blank lines is one block", "<!-- a\n\nb -->\n\nAfter.\n", 2},
      {"a div around Markdown is one block", "<div>\n\na\n\nb\n\n</div>\n\nAfter.\n", 2},
      {"a div never closed: whole", "A.\n\n<div>\n\nb\n\nc\n", 1},
      {"an end tag without its element: whole", "A.\n\n</div>\n\nB.\n", 1},
      {"definitions apply to every block", "See [a].\n\n[a]: /x\n[b]: /y\n\nAnd [b].\n", 2},
      {"a definition-like line in prose: whole", "See [a].\n[a]: /x\n\nMore [a].\n", 1},
      {"balanced raw HTML is its own block", "<p class=\"x\">hi</p>\n\nText.\n", 2},
  };
  for (const Case& c : cases) {
    MarkdownBlocks blocks;
    const auto rendered = blocks.render(c.markdown, {}, "");
    EXPECT_EQ(rendered.size(), c.blocks) << c.name;
    EXPECT_EQ(joined(rendered), markdown_to_html(c.markdown)) << c.name;
  }
}

}  // namespace
}  // namespace quillmoor::test
