#pragma once
// The JUNOS configuration as a tree of statements checked against a schema of the hierarchy the
// simulator knows (system, interfaces, firewall filters, static routes). The tree answers the
// configuration-mode commands (set, delete, edit, annotate), prints itself in the brace layout of
// "show" and as "set" lines ("| display set"), and reads the brace layout back.

#include <string>
#include <vector>

#include "text.h"

namespace devicesim {

struct JunosSchema {
    enum class Type {
        Container,   // keyword { ... }
        Named,       // keyword NAME { ... }
        Identifier,  // NAME { ... } (the word is the name)
        Leaf,        // keyword VALUE;
        MultiLeaf,   // keyword VALUE; or keyword [ VALUE VALUE ];
        Flag,        // keyword;
    };
    enum class Value { Any, Number, Prefix, Address, Protocol, Port, IcmpType, Interface, Family, Name };

    std::string keyword;
    Type type = Type::Container;
    Value value = Value::Any;
    int choice = 0;  // non-zero: siblings with the same choice exclude each other
    std::vector<JunosSchema> children;

    static const JunosSchema& Root();
    bool Accepts(const std::string& word) const;
    bool HasChildren() const {
        return type == Type::Container || type == Type::Named || type == Type::Identifier;
    }
};

struct JunosNode {
    const JunosSchema* schema = nullptr;
    std::string name;                 // Named and Identifier
    std::vector<std::string> values;  // Leaf and MultiLeaf
    std::string annotation;
    std::vector<JunosNode> children;

    const JunosNode* Find(const JunosSchema* s, const std::string& n) const;
    JunosNode* Find(const JunosSchema* s, const std::string& n);
    bool operator==(const JunosNode& other) const;
};

// One step of a path into the tree.
struct JunosStep {
    const JunosSchema* schema = nullptr;
    std::string name;
};
using JunosPath = std::vector<JunosStep>;

// A statement read from words: where it leads, and the values of a closing leaf.
struct JunosStatement {
    JunosPath path;
    std::vector<std::string> values;
};

struct JunosError {
    size_t word = 0;  // the word the caret points at (words.size(): missing)
    std::string message;
};

class JunosTree {
public:
    JunosTree();

    const JunosNode& Root() const { return mRoot; }
    bool operator==(const JunosTree& other) const { return mRoot == other.mRoot; }

    // Reads words[first..] as a statement below `at`. With `bareLeaves` a leaf may stand without
    // its value ("show system host-name", "delete system host-name").
    static bool Parse(const JunosPath& at, const std::vector<Word>& words, size_t first,
                      JunosStatement& statement, JunosError& error, bool bareLeaves = false);
    static const JunosSchema* SchemaAt(const JunosPath& path);

    void Set(const JunosStatement& statement);
    // False when the statement is not in the tree.
    bool Delete(const JunosStatement& statement);
    // Creates the containers of an edit path.
    void Touch(const JunosPath& path);
    // False when the statement is not in the tree; an empty comment removes the annotation.
    bool Annotate(const JunosPath& path, const std::string& comment);
    const JunosNode* Find(const JunosPath& path) const;

    // The brace layout of the node at `path` (its children), and the "set" lines below it.
    std::string Text(const JunosPath& path) const;
    std::string SetLines(const JunosPath& path) const;
    // "annotate" commands, run at the top level, that restore the comments.
    std::string AnnotateLines() const;
    // Reads the brace layout (or "set" lines); statements the schema does not know become warnings.
    void Load(const std::string& text, std::vector<std::string>& warnings);

    static std::string PathText(const JunosPath& path);

private:
    JunosNode* FindNode(const JunosPath& path);

    JunosNode mRoot;
};

// Numbers behind the names JUNOS accepts for protocols, ports and ICMP types (-1: unknown).
int JunosProtocolNumber(const std::string& value);
bool JunosPortRange(const std::string& value, int& low, int& high);
int JunosIcmpNumber(const std::string& value);

}  // namespace devicesim
