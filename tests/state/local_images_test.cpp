/*
 * Checks how an image source written in a post is turned into a file of the site, and which files
 * may then be served. A source is resolved by the rules of the site's generator to a path relative
 * to the site folder; such a path is what servable_image takes, giving back the real file with its
 * content type and size. The same relative path also travels in a request address, which must
 * decode to what was encoded. The tests on files build them on disk first, since the answers
 * depend on what exists there, while those on addresses and post folders need none.
 */
#include "state/site/local_images.h"

#include <filesystem>

#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class LocalImagesTest : public StoreTest {
 protected:
  // The two folders are given relative to the test's own folder, but the result is relative to the
  // site. So the post folder "site/content/posts/bundle" with "img/beside.png" gives
  // "content/posts/bundle/img/beside.png", without "site/".
  std::optional<std::string> resolve(SiteGenerator generator, const std::string& post_folder,
                                     std::string_view src) const {
    return resolve_local_image({path("site"), path(post_folder), generator}, src);
  }
};

TEST_F(LocalImagesTest, ResolvesSourcesAgainstTheSiteAndThePostFolder) {
  write("site/static/img/hugo.svg", "<svg/>");
  // This picture is in assets alone, so finding it shows that the search goes on after static has
  // no match.
  write("site/assets/img/only-assets.png", "png");
  // One source, "/img/root.png", tells the generators apart: Hugo finds nothing, while Jekyll and
  // a site without a generator take it from the site root.
  write("site/img/root.png", "png");
  write("site/public/img/public.png", "png");
  write("site/content/posts/bundle/index.md", "# Post");
  write("site/content/posts/bundle/img/beside.png", "png");
  write("site/content/posts/shared.jpg", "jpg");
  write("site/content/posts/my image.webp", "webp");
  write("site/notes.txt", "text");
  // Writing a file below it makes fake.png a folder, so its name passes for an image but there is
  // no file to show.
  write("site/static/fake.png/inner.png", "png");
  write("site/themes/plain/static/img/theme.png", "png");
  write("site/assets/photos/walk.png", "png");
  // The file really exists beside the site. A case that climbs to it is therefore refused for
  // leaving the project and not because nothing is there.
  write("outside.png", "png");
  const auto None = SiteGenerator::None;
  const auto Hugo = SiteGenerator::Hugo;
  const auto Jekyll = SiteGenerator::Jekyll;
  const std::string bundle = "site/content/posts/bundle";
  struct Case {
    const char* name;
    SiteGenerator generator;
    std::string post_folder;
    const char* src;
    std::optional<std::string> found;
  };
  // Relative sources start at the post folder: from content/posts/bundle, "../shared.jpg" is
  // content/posts/shared.jpg, and four steps up reach the folder that holds the site. Escapes are
  // decoded before the file is looked up, so "%20" finds a name with a space; "%2." is not two hex
  // digits, and "%00" would put a NUL in the name, where C file functions stop reading.
  const Case cases[] = {
      {"hugo: static first", Hugo, bundle, "/img/hugo.svg", "static/img/hugo.svg"},
      {"hugo: then assets", Hugo, bundle, "/img/only-assets.png", "assets/img/only-assets.png"},
      {"hugo: not the site root", Hugo, bundle, "/img/root.png", std::nullopt},
      {"hugo: a bundle's file at the page's address", Hugo, bundle, "/posts/bundle/img/beside.png",
       "content/posts/bundle/img/beside.png"},
      {"hugo: a theme's static folder", Hugo, bundle, "/img/theme.png",
       "themes/plain/static/img/theme.png"},
      {"jekyll: assets at the root", Jekyll, bundle, "/assets/photos/walk.png",
       "assets/photos/walk.png"},
      {"jekyll: after the base address", Jekyll, bundle, "{{ site.baseurl }}/img/root.png",
       "img/root.png"},
      {"jekyll: after the whole address", Jekyll, bundle,
       "{{site.url}}{{site.baseurl}}/img/root.png", "img/root.png"},
      {"jekyll: through relative_url", Jekyll, bundle, "{{ '/img/root.png' | relative_url }}",
       "img/root.png"},
      {"jekyll: through absolute_url", Jekyll, bundle, "{{ \"/img/root.png\" | absolute_url }}",
       "img/root.png"},
      {"jekyll: another filter", Jekyll, bundle, "{{ '/img/root.png' | upcase }}", std::nullopt},
      {"jekyll: liquid out of the project", Jekyll, bundle, "{{ site.baseurl }}/../outside.png",
       std::nullopt},
      {"hugo: no liquid", Hugo, bundle, "{{ site.baseurl }}/img/hugo.svg", std::nullopt},
      {"jekyll: the site root", Jekyll, bundle, "/img/root.png", "img/root.png"},
      {"jekyll: not static", Jekyll, bundle, "/img/hugo.svg", std::nullopt},
      {"own layout: the root", None, bundle, "/img/root.png", "img/root.png"},
      {"own layout: static", None, bundle, "/img/hugo.svg", "static/img/hugo.svg"},
      {"own layout: public", None, bundle, "/img/public.png", "public/img/public.png"},
      {"beside the post", Hugo, bundle, "img/beside.png", "content/posts/bundle/img/beside.png"},
      {"dot slash", Hugo, bundle, "./img/beside.png", "content/posts/bundle/img/beside.png"},
      {"parent inside the project", Hugo, bundle, "../shared.jpg", "content/posts/shared.jpg"},
      {"query and fragment", Hugo, bundle, "img/beside.png?v=2#x",
       "content/posts/bundle/img/beside.png"},
      {"escaped space", Hugo, "site/content/posts", "my%20image.webp",
       "content/posts/my image.webp"},
      {"double slash is a host", Hugo, bundle, "//img/hugo.svg", std::nullopt},
      {"leaving the project", Hugo, bundle, "../../../../outside.png", std::nullopt},
      {"etc passwd", Hugo, bundle, "../../etc/passwd", std::nullopt},
      {"absolute outside", None, bundle, "/../outside.png", std::nullopt},
      {"not an image", None, bundle, "/notes.txt", std::nullopt},
      {"a folder named like an image", Hugo, bundle, "/fake.png", std::nullopt},
      {"missing file", Hugo, bundle, "img/missing.png", std::nullopt},
      {"remote", Hugo, bundle, "https://example.com/x.png", std::nullopt},
      {"data", Hugo, bundle, "data:image/png;base64,AAAA", std::nullopt},
      {"empty", Hugo, bundle, "", std::nullopt},
      {"broken escape", Hugo, bundle, "img/beside%2.png", std::nullopt},
      {"escaped NUL", Hugo, bundle, "img/beside.png%00.png", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.generator, c.post_folder, c.src), c.found) << c.name;
  }
}

// Both functions are checked against the link out, since a path can reach servable_image without
// having gone through resolve_local_image first.
TEST_F(LocalImagesTest, ALinkOutOfTheProjectIsRefused) {
  write("secret/key.png", "png");
  write("site/content/post.md", "# Post");
  write("site/inside.png", "png");
  std::filesystem::create_directory_symlink(path("secret"), path("site/content/out"));
  std::filesystem::create_symlink(path("site/inside.png"), path("site/content/in.png"));
  EXPECT_EQ(resolve(SiteGenerator::None, "site/content", "out/key.png"), std::nullopt);
  EXPECT_EQ(servable_image(path("site"), "content/out/key.png"), std::nullopt);
  // Resolving keeps the name of the link, in.png, as the post's address needs it; serving below
  // gives the file that the link leads to.
  EXPECT_EQ(resolve(SiteGenerator::None, "site/content", "in.png"), "content/in.png");
  const auto served = servable_image(path("site"), "content/in.png");
  ASSERT_TRUE(served);
  // The expected path is made canonical too, so the comparison holds even if the test's own folder
  // is reached through a link.
  EXPECT_EQ(served->path, std::filesystem::canonical(path("site/inside.png")).string());
}

TEST_F(LocalImagesTest, ServesOnlyImageFilesInsideTheProject) {
  // The upper-case extension must still be known as PNG, and the five characters written are the
  // size expected below.
  write("site/static/a.PNG", "12345");
  write("site/static/b.svg", "<svg/>");
  write("site/notes.txt", "text");
  write("site/static/fake.gif/x", "x");
  write("passwd.png", "png");
  const std::string site = path("site");
  const auto png = servable_image(site, "static/a.PNG");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->content_type, "image/png");
  EXPECT_EQ(png->size, 5U);
  EXPECT_EQ(servable_image(site, "static/b.svg")->content_type, "image/svg+xml");
  // "static/../../passwd.png" goes up from static and then from the site, to a file that exists;
  // the path must be judged after its ".." parts are worked out, not by its first folder.
  for (const char* refused : {"notes.txt", "static/fake.gif", "../passwd.png",
                              "static/../../passwd.png", "/etc/passwd", "", "static/missing.png"}) {
    EXPECT_EQ(servable_image(site, refused), std::nullopt) << refused;
  }
  EXPECT_EQ(servable_image("", "static/a.PNG"), std::nullopt) << "no project folder";
}

TEST(LocalImageUrl, RoundTripsThroughTheRequestPath) {
  // The last name holds "%", "#" and "?" themselves. An unescaped "%" would be taken for an escape
  // on the way back, and "#" or "?" would end the path of the address.
  for (const char* relative : {"static/img/x.png", "content/my post/ü.jpg", "a%b#c?.gif"}) {
    const std::string url = local_image_url(relative);
    EXPECT_EQ(url.find_first_of(" #?"), std::string::npos) << url;
    EXPECT_EQ(local_image_request(url), relative) << url;
  }
  EXPECT_EQ(local_image_url("img/a b.png"), "/_local/img/a%20b.png");
  // Without the /_local/ prefix a request is not for a local image, and after it a broken escape
  // such as "%zz" is refused, not passed on as text.
  EXPECT_EQ(local_image_request("/index.html"), std::nullopt);
  EXPECT_EQ(local_image_request("/_local/bad%zz.png"), std::nullopt);
}

TEST(PostFileFolder, TakesTheFolderPartOfTheFileName) {
  Post post;
  post.folder = "/site/content/posts";
  post.file_name = "hello.md";
  EXPECT_EQ(post_file_folder(post), "/site/content/posts");
  // A file name may carry a folder of its own, which has to be added to the post's folder for
  // sources beside the post to be found.
  post.file_name = "my-post/index.md";
  EXPECT_EQ(post_file_folder(post), "/site/content/posts/my-post");
}

}  // namespace
}  // namespace quillmoor::test
