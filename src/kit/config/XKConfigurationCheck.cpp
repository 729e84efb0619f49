/*
 * Finds members whose kind of value does not fit the class they are set on, without creating an
 * object. The sources are decoded twice: the first pass gathers the class and parent that
 * top-level names declare across all files, the second checks each configuration whose class can
 * be worked out from them. In the second pass a delegate stands for one JSON object and compares
 * its keys with the property descriptors of its class, handing nested objects and arrays to
 * further delegates. These share one report, which adds the file and configuration to each fault.
 * Whatever has no known class or member is skipped in silence, so the check reports just what it
 * can prove.
 */
#include "kit/config/XKConfigurationCheck.h"

#include <map>
#include <memory>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"

namespace {

// An empty string in either field means that the key did not give that part.
struct Declared {
    std::string className, parentName;
};

// Null stands for both an empty and an unregistered name; callers take it as a class that cannot
// be checked.
const platform::ClassInfo* registered(std::string_view name) {
    return name.empty() ? nullptr : platform::ClassRegistry::shared().find(std::string(name));
}

// The top-level names of a file, with the class and parent each key gives.
class Lister : public XKDecoderDelegate {
public:
    explicit Lister(std::map<std::string, Declared>& out) : out_(out) {}
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
        // The map is shared by all files, so a name declared twice keeps the class and parent of
        // its last declaration.
        if (key.hasName())
            out_[std::string(key.name)] = {key.hasClassName() ? std::string(key.className) : std::string(),
                                           XKPropertyKey::present(key.parentName) ? std::string(key.parentName) : std::string()};
        // The contents are not entered, which keeps nested member names out of the map of
        // configurations.
        return skip();
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override { return skip(); }
    // One shared delegate stands in for all skipped subtrees.
    static XKDelegatePtr skip() {
        static const auto none = std::make_shared<XKNullDelegate>();
        return none;
    }

private:
    std::map<std::string, Declared>& out_;
};

// The file name and the fault list are references into the running faults() call, so a report must
// not outlive it. The configuration name is a copy of its own.
struct Report {
    const std::string& file;
    std::string configuration;
    std::vector<std::string>& faults;
    void fault(const std::string& path, const std::string& reason) const {
        faults.push_back(file + ": configuration " + configuration + ", key " + path + ": " + reason);
    }
};

// The members of one object of a known class.
class Members : public XKDecoderDelegate {
public:
    // The path is a ready prefix with its separator: empty at the top, then for example "title."
    // or "items[0].", so appending a key name gives the full path.
    Members(std::shared_ptr<const Report> report, const platform::ClassInfo& cls, std::string path)
        : report_(std::move(report)),
          descriptor_(XKClassDescriptor::classDescriptorForClass(&cls)),
          path_(std::move(path)),
          controller_(cls.isSubclassOf(XKViewController::staticClassInfo())) {}

    // Keys are translated to the descriptor's names here, because property() looks members up by
    // key name.
    std::string_view keyNameForEncodedName(std::string_view name) override { return descriptor_->sharedKeyNameForEncodedName(name); }

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
        const XKPropertyDescriptor* p = property(key);
        if (!p) return Lister::skip();
        // A number member is the one kind that refuses an object outright. Kinds not listed accept
        // it unchecked, such as wrapped geometry, which may be written as an object.
        switch (p->kind()) {
            case XKPropertyDescriptor::Kind::Number:
                report_->fault(path(key), "an object where a number goes");
                return Lister::skip();
            case XKPropertyDescriptor::Kind::Object:
                // A controller's view is declared as any view but made by its view class, a kit view.
                if (controller_ && key.name == "view") return nested(key, &XKView::staticClassInfo());
                return nested(key, p->propClass());
            // A single object given for an array member is checked like one element, with no index
            // in its path.
            case XKPropertyDescriptor::Kind::Array: return nested(key, p->elementClass());
            default: return Lister::skip();
        }
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey& key) override {
        const XKPropertyDescriptor* p = property(key);
        // Without a known element class the whole array is skipped, even if its elements name
        // classes themselves.
        if (p && p->kind() == XKPropertyDescriptor::Kind::Array && p->elementClass())
            return std::make_shared<Elements>(report_, *p->elementClass(), path(key));
        return Lister::skip();
    }
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey& key) override { scalar(key, "a number"); }
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey& key) override { scalar(key, "a boolean"); }
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey& key) override { scalar(key, "null"); }

private:
    // The elements of an array member whose elements are of one class.
    class Elements : public XKDecoderDelegate {
    public:
        Elements(std::shared_ptr<const Report> report, const platform::ClassInfo& cls, std::string path)
            : report_(std::move(report)), cls_(cls), path_(std::move(path)) {}
        XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
            const platform::ClassInfo* cls = key.hasClassName() ? registered(key.className) : &cls_;
            if (!cls) return Lister::skip();
            // The number counts the element objects checked so far, so the first one of a member
            // "items" reports its keys under "items[0].".
            return std::make_shared<Members>(report_, *cls, path_ + "[" + std::to_string(index_++) + "].");
        }
        XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override { return Lister::skip(); }

    private:
        std::shared_ptr<const Report> report_;
        const platform::ClassInfo& cls_;
        std::string path_;
        int index_ = 0;
    };

    // Null for an unnamed key and for a name the class does not have; neither is reported as a
    // fault.
    const XKPropertyDescriptor* property(const XKPropertyKey& key) const {
        return key.hasName() ? descriptor_->propertyDescriptorForKeyName(key.name) : nullptr;
    }
    std::string path(const XKPropertyKey& key) const { return path_ + std::string(key.name); }
    XKDelegatePtr nested(const XKPropertyKey& key, const platform::ClassInfo* declared) {
        // A class named in the key wins over the declared one. If that name is not registered the
        // object is skipped and the declared class is not tried, since its members could differ.
        const platform::ClassInfo* cls = key.hasClassName() ? registered(key.className) : declared;
        if (!cls) return Lister::skip();
        return std::make_shared<Members>(report_, *cls, path(key) + ".");
    }
    // Geometry, locations and timing curves take arrays, objects and some names, never a bare value.
    void scalar(const XKPropertyKey& key, const char* what) {
        const XKPropertyDescriptor* p = property(key);
        // Wrapped members with another data type pass, because only those marked '{' are certain
        // to refuse a bare value.
        if (p && p->kind() == XKPropertyDescriptor::Kind::Wrapped && p->dataType() == '{')
            report_->fault(path(key), std::string(what) + " where a " + p->typeName() + " goes");
    }

    std::shared_ptr<const Report> report_;
    XKClassDescriptor* descriptor_;
    std::string path_;
    bool controller_;
};

// The configurations of one file, each checked against its class when it has one.
class Configurations : public XKDecoderDelegate {
public:
    Configurations(const std::string& file, const std::map<std::string, Declared>& declared, std::vector<std::string>& faults)
        : file_(file), declared_(declared), faults_(faults) {}
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
        if (!key.hasName()) return Lister::skip();
        const platform::ClassInfo* cls = classOf(std::string(key.name));
        if (!cls) return Lister::skip();
        // Each configuration gets its own report, shared by the delegates for its nested objects,
        // so a deep fault still carries the outer configuration's name.
        auto report = std::make_shared<const Report>(Report{file_, std::string(key.name), faults_});
        return std::make_shared<Members>(std::move(report), *cls, "");
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override { return Lister::skip(); }

private:
    // "#Class", else the class of the name up to a '$', else the parent's; a bounded walk.
    const platform::ClassInfo* classOf(std::string name) const {
        // The limit ends a circle of parents: if A inherits from B and B from A, the walk gives up
        // after 64 names and the configuration is skipped.
        for (int depth = 0; depth < 64 && !name.empty(); ++depth) {
            const auto it = declared_.find(name);
            // An explicit class settles the answer even when it is not registered; neither the
            // name nor the parent is consulted then.
            if (it != declared_.end() && !it->second.className.empty()) return registered(it->second.className);
            // A name such as "Button$large" is looked up as "Button"; without a '$' the whole name
            // is used.
            if (const auto* cls = registered(name.substr(0, name.find('$')))) return cls;
            // An undeclared name has no parent to follow, so the walk ends here.
            if (it == declared_.end()) return nullptr;
            name = it->second.parentName;
        }
        return nullptr;
    }

    const std::string& file_;
    const std::map<std::string, Declared>& declared_;
    std::vector<std::string>& faults_;
};

}  // namespace

void XKConfigurationCheck::addFile(std::string fileName, std::string_view json) { sources_.push_back({std::move(fileName), json}); }

std::vector<std::string> XKConfigurationCheck::faults() const {
    // All files are listed before one is checked, so a configuration may inherit from a parent in
    // a later file.
    std::map<std::string, Declared> declared;
    for (const Source& s : sources_) {
        XKJsonDecoder decoder(s.json, std::make_shared<Lister>(declared));
        decoder.setUseConfigurationSemantics(true);
        decoder.setFilename(s.file);
        decoder.decode();
    }
    std::vector<std::string> faults;
    for (const Source& s : sources_) {
        // Both passes need the same configuration semantics, or the names looked up here would not
        // match those collected above.
        XKJsonDecoder decoder(s.json, std::make_shared<Configurations>(s.file, declared, faults));
        decoder.setUseConfigurationSemantics(true);
        decoder.setFilename(s.file);
        decoder.decode();
    }
    return faults;
}
