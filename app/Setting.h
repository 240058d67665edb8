#pragma once
// Typed settings: one object per key holding its current value in memory,
// its key text and a changed mark. Load reads the value from the document
// when stored; Save writes it. Neither touches the changed mark; Set raises
// it when the value really changes.
//
//   CIntSetting refresh{"Refresh", 1000};
//   refresh.Load(doc, "NetStat");   refresh.Set(500);   refresh.Save(doc, "NetStat");
#include <cstdint>
#include <string>

#include "app/XmlSettings.h"

class CSetting {
public:
    explicit CSetting(std::string key) : m_key(std::move(key)) {}
    virtual ~CSetting() = default;

    const std::string& Key() const { return m_key; }

    // True when the key was stored (a text setting: when the text read is
    // not empty; an empty element still empties the value).
    virtual bool Load(const CXmlSettings& doc, const std::string& group) = 0;
    // True when the file was saved.
    virtual bool Save(CXmlSettings& doc, const std::string& group) const = 0;
    // The value in its stored text form, and back (for generic editors).
    virtual std::string ToText() const = 0;
    virtual void FromText(const std::string& text) = 0;

    int Changed() const { return m_changed; }
    void SetChanged(int changed = 1) { m_changed = changed; }
    void ClearChanged() { m_changed = 0; }

protected:
    std::string m_key;
    int m_changed = 0;
};

// The value part shared by every kind; Kind supplies Read/Write/Format/Parse.
template <typename T, typename Kind>
class CTypedSetting : public CSetting {
public:
    CTypedSetting(std::string key, T defaultValue)
        : CSetting(std::move(key)), m_value(std::move(defaultValue)) {}

    const T& Get() const { return m_value; }
    operator const T&() const { return m_value; }
    // Assigns and raises the changed mark when the value differs.
    void Set(const T& value) {
        if (value == m_value) return;
        m_value = value;
        m_changed = 1;
    }

    bool Load(const CXmlSettings& doc, const std::string& group) override {
        return Kind::Read(doc, group, m_key, m_value);
    }
    bool Save(CXmlSettings& doc, const std::string& group) const override {
        return Kind::Write(doc, group, m_key, m_value);
    }
    std::string ToText() const override { return Kind::Format(m_value); }
    void FromText(const std::string& text) override { Set(Kind::Parse(text, m_value)); }

private:
    T m_value;
};

// The kinds of value: integers and flags, texts, colours, reals and the one
// 32-bit unsigned value ("LastCheck", stored as four hex bytes).
struct IntKind {
    static bool Read(const CXmlSettings&, const std::string&, const std::string&, int&);
    static bool Write(CXmlSettings&, const std::string&, const std::string&, int);
    static std::string Format(int value);
    static int Parse(const std::string& text, int current);
};
struct StringKind {
    static bool Read(const CXmlSettings&, const std::string&, const std::string&, std::string&);
    static bool Write(CXmlSettings&, const std::string&, const std::string&, const std::string&);
    static std::string Format(const std::string& value) { return value; }
    static std::string Parse(const std::string& text, const std::string&) { return text; }
};
struct ColorKind {
    static bool Read(const CXmlSettings&, const std::string&, const std::string&, ColorRef&);
    static bool Write(CXmlSettings&, const std::string&, const std::string&, ColorRef);
    static std::string Format(ColorRef value);
    static ColorRef Parse(const std::string& text, ColorRef current);
};
struct RealKind {
    static bool Read(const CXmlSettings&, const std::string&, const std::string&, double&);
    static bool Write(CXmlSettings&, const std::string&, const std::string&, double);
    static std::string Format(double value);
    static double Parse(const std::string& text, double current);
};
struct UInt32Kind {
    static bool Read(const CXmlSettings&, const std::string&, const std::string&, uint32_t&);
    static bool Write(CXmlSettings&, const std::string&, const std::string&, uint32_t);
    static std::string Format(uint32_t value);
    static uint32_t Parse(const std::string& text, uint32_t current);
};

using CIntSetting = CTypedSetting<int, IntKind>;
using CStringSetting = CTypedSetting<std::string, StringKind>;
using CColorSetting = CTypedSetting<ColorRef, ColorKind>;
using CRealSetting = CTypedSetting<double, RealKind>;
using CUInt32Setting = CTypedSetting<uint32_t, UInt32Kind>;
