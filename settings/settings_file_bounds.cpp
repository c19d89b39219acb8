#include "settings/settings_file_bounds.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cstdint>
#include <vector>

namespace kolvu_settings {

namespace {

// Counts the nodes of a document and the text it gives once every alias is replaced by a copy of
// the node it names, as converting the loaded document to texts would copy it. An anchored node's
// text includes the aliases inside it, so nested anchors add up; every sum is checked against the
// bound before it is made, so none can overflow.
class YamlBoundsCheck : public YAML::EventHandler {
  public:
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        countNode(mark);
        define(anchor, 0);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        countNode(mark);
        // An alias of a collection still open (a node that contains itself) adds nothing: such a
        // node cannot be converted to text, so nothing copies it.
        addText(mark, anchor < anchorText_.size() ? anchorText_[anchor] : 0);
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override {
        countNode(mark);
        addText(mark, value.size());
        define(anchor, value.size());
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(mark, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(mark, anchor);
    }
    void OnMapEnd() override { close(); }

  private:
    struct OpenCollection {
        YAML::anchor_t anchor;
        std::uint64_t textAtStart;
    };

    void countNode(const YAML::Mark& mark) {
        if (nodes_ == YAML_NODE_LIMIT)
            throw YAML::ParserException(mark, "the settings file has more than 65536 YAML nodes");
        ++nodes_;
    }
    void addText(const YAML::Mark& mark, std::uint64_t size) {
        if (size > YAML_TEXT_LIMIT - text_)
            throw YAML::ParserException(mark,
                                        "the settings file holds more than 8388608 bytes of text "
                                        "once its aliases are expanded");
        text_ += size;
    }
    // Anchor numbers count up from 1 in the order anchors appear; a name defined again gets a new
    // number. There are no more of them than nodes.
    void define(YAML::anchor_t anchor, std::uint64_t size) {
        if (anchor == YAML::NullAnchor) return;
        if (anchor >= anchorText_.size()) anchorText_.resize(anchor + 1, 0);
        anchorText_[anchor] = size;
    }
    void open(const YAML::Mark& mark, YAML::anchor_t anchor) {
        countNode(mark);
        open_.push_back({anchor, text_});
    }
    void close() {
        const OpenCollection collection = open_.back();
        open_.pop_back();
        define(collection.anchor, text_ - collection.textAtStart);
    }

    std::size_t nodes_ = 0;
    std::uint64_t text_ = 0;
    std::vector<std::uint64_t> anchorText_;
    std::vector<OpenCollection> open_;
};

}  // namespace

void checkYamlBounds(std::istream& yaml) {
    YAML::Parser parser(yaml);
    YamlBoundsCheck check;
    parser.HandleNextDocument(check);
}

IniKeyLimitLine findIniKeyLimitLine(const std::string& ini, const std::locale& locale) {
    std::size_t keys = 0;
    unsigned long line = 0;
    for (std::size_t start = 0; start < ini.size();) {
        ++line;
        std::size_t end = ini.find('\n', start);
        end = end == std::string::npos ? ini.size() : end + 1;
        std::size_t first = start;
        while (first < end && std::isspace(ini[first], locale)) ++first;
        // What is left after the leading blanks: nothing (a blank line), a comment, a section
        // header, or a key line.
        const bool keyLine =
            first < end && ini[first] != ';' && ini[first] != '#' && ini[first] != '[';
        if (keyLine && ++keys > INI_KEY_LIMIT) return {end, line};
        start = end;
    }
    return {};
}

}  // namespace kolvu_settings
