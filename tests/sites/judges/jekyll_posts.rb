# Lists the posts Jekyll reads from the site in ARGV[0], drafts and unpublished posts
# included, one JSON object a line: file, language, whether it is queued (a draft, not
# published, or dated in the future of a site that does not build those), title, date and
# address. Plugins and the theme are left out of the run; of polyglot, only its rule for a
# post's language is used, since its hooks keep one post per address for the language built.
require "jekyll"
require "json"

source = ARGV.fetch(0)
site_config = Jekyll.configuration("source" => source, "quiet" => true)
builds_future = site_config["future"] == true
polyglot = Array(site_config["plugins"]).include?("jekyll-polyglot")
config = Jekyll.configuration(
  "source" => source, "destination" => File.join(source, "_site"), "quiet" => true,
  "show_drafts" => true, "unpublished" => true, "future" => true, "plugins" => []
)
config.delete("theme")
require "jekyll/polyglot/patches/jekyll/site" if polyglot
site = Jekyll::Site.new(config)
site.prepare if polyglot
site.reset
site.read

posts = site.posts.docs.dup
# The multiple-languages plugin reads each language's posts from _i18n/<lang>/ with Jekyll's
# own reader.
i18n = File.join(source, "_i18n")
if Dir.exist?(i18n)
  Dir.children(i18n).sort.each do |lang|
    next unless Dir.exist?(File.join(i18n, lang, "_posts"))
    reader = Jekyll::PostReader.new(site)
    posts.concat(reader.read_posts(File.join("_i18n", lang)))
    posts.concat(reader.read_drafts(File.join("_i18n", lang)))
  end
end

# Translations share their address but for the language parts in it.
languages = Array(site_config["languages"]).map(&:to_s)
languages |= posts.map { |doc| doc.data["lang"].to_s }.reject(&:empty?)
markdown = site_config["markdown_ext"].to_s.split(",").map(&:strip)
posts.each do |doc|
  rel = doc.relative_path
  next unless markdown.include?(File.extname(rel).delete_prefix("."))
  folder_lang = rel[%r{\A_i18n/([^/]+)/}, 1]
  lang = folder_lang || doc.data["lang"]
  lang ||= site.derive_lang_from_path(doc) if polyglot
  lang ||= polyglot ? site.default_lang : (site_config["lang"] || "en")
  draft = rel.start_with?("_drafts/") || rel.include?("/_drafts/")
  queued = draft || doc.data["published"] == false || (!builds_future && doc.date > site.time)
  key = doc.url.dup
  (languages + [folder_lang].compact).uniq.each { |code| key.gsub!("/#{code}/", "/") }
  key.gsub!("/_i18n/", "/")
  puts JSON.generate(
    "file" => rel, "lang" => lang.to_s, "queued" => queued, "title" => doc.data["title"].to_s,
    "date" => draft && File.read(doc.path) !~ /^date:/ ? "" : doc.date.strftime("%Y-%m-%d"), "key" => key, "draft" => draft
  )
end
