#pragma once

#include "model/JsonValues.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

// One description per record of the show and settings files: a table of its keys in the order
// the file writes them, each with how its value is written and read and, where the reader tells
// the log about it, the line it logs. The writers, the readers and their log lines all walk the
// same table, so adding a field to a file is one line of its record's table.
namespace zentrel::model::fields
{
    // What a key that is absent, or holds nothing usable, does to its field.
    enum class Absent
    {
        keeps,      // the field keeps the value it had (a fresh record's default)
        clears      // the field reads as 0, false or empty (the stored lists of the settings file)
    };

    template <typename Record>
    struct Field
    {
        using Test = std::function<bool (const Record&)>;

        const char* key = nullptr;
        // The value written; empty: the key is never written.
        std::function<juce::var (const Record&)> write;
        // Reads the key of the object into the record; true when it stored a value. Empty: the
        // key is never read.
        std::function<bool (const juce::var& object, const char* key, Absent, Record&)> read;
        // Written only when this holds for the record (empty: always).
        Test writtenIf;
        // Read only when this holds for the object and what was read before it (empty: always).
        std::function<bool (const juce::var& object, const Record&)> readIf;
        // The line the reader logs once it stored a value, from the record and the key's value
        // as the file holds it (empty: none).
        std::function<juce::String (const Record&, const juce::var& value)> logLine;

        // Written and read only when the test holds for the record (for reading: for what was
        // read before this key).
        Field onlyIf (Test test) const
        {
            auto f = *this;
            f.writtenIf = test;
            f.readIf = [test] (const juce::var&, const Record& r) { return test (r); };
            return f;
        }
        Field onlyWrittenIf (Test test) const                { auto f = *this; f.writtenIf = std::move (test); return f; }
        Field onlyReadIf (decltype (readIf) test) const      { auto f = *this; f.readIf = std::move (test); return f; }
        Field writtenAs (decltype (write) value) const       { auto f = *this; f.write = std::move (value); return f; }
        Field readAs (decltype (read) reader) const          { auto f = *this; f.read = std::move (reader); return f; }
        Field notRead() const                                { auto f = *this; f.read = nullptr; return f; }
        Field logs (decltype (logLine) line) const           { auto f = *this; f.logLine = std::move (line); return f; }
    };

    namespace detail
    {
        inline juce::var toVar (int v)                   { return v; }
        inline juce::var toVar (bool v)                  { return v; }
        inline juce::var toVar (double v)                { return v; }
        inline juce::var toVar (float v)                 { return (double) v; }
        inline juce::var toVar (const juce::String& v)   { return v; }

        inline void readOrClear (const juce::var& v, int& target)            { target = json::toInt (v); }
        inline void readOrClear (const juce::var& v, bool& target)           { target = json::toBool (v); }
        inline void readOrClear (const juce::var& v, double& target)         { target = json::toDouble (v); }
        inline void readOrClear (const juce::var& v, float& target)          { target = (float) json::toDouble (v); }
        inline void readOrClear (const juce::var& v, juce::String& target)   { target = json::toText (v); }

        template <typename T> void append (std::vector<T>& list, T item)   { list.push_back (std::move (item)); }
        template <typename T> void append (juce::Array<T>& list, T item)   { list.add (std::move (item)); }
    }

    // A key that holds one member of the record as it is.
    template <typename Record, typename T>
    Field<Record> field (const char* key, T Record::* member)
    {
        Field<Record> f;
        f.key = key;
        f.write = [member] (const Record& r) { return detail::toVar (r.*member); };
        f.read = [member] (const juce::var& object, const char* k, Absent absent, Record& r)
        {
            if (absent == Absent::keeps)
                return json::read (object, k, r.*member);
            detail::readOrClear (json::get (object, k), r.*member);
            return true;
        };
        return f;
    }

    // A key written and read by functions of its own.
    template <typename Record>
    Field<Record> custom (const char* key, decltype (Field<Record>::write) write, decltype (Field<Record>::read) read)
    {
        Field<Record> f;
        f.key = key;
        f.write = std::move (write);
        f.read = std::move (read);
        return f;
    }

    // A key whose value is a list of records of another table, one object each; entries that
    // are not objects are skipped. Reading a present key replaces the list.
    template <typename Record, typename ItemList, typename ItemTable>
    Field<Record> list (const char* key, ItemList Record::* member, const ItemTable& items)
    {
        Field<Record> f;
        f.key = key;
        f.write = [member, &items] (const Record& r) { return items.toVarList (r.*member); };
        f.read = [member, &items] (const juce::var& object, const char* k, Absent, Record& r)
        {
            if (! json::has (object, k))
                return false;
            (r.*member).clear();
            if (auto* entries = json::get (object, k).getArray())
                for (auto& e : *entries)
                    if (json::isObject (e))
                        detail::append (r.*member, items.fromVar (e));
            return true;
        };
        return f;
    }

    // The table of a record.
    template <typename Record>
    struct Table
    {
        Absent absent;
        std::vector<Field<Record>> fields;

        // Sets the record's keys on the object, in the table's order.
        void write (const Record& r, juce::var& object) const
        {
            for (auto& f : fields)
                if (f.write && (! f.writtenIf || f.writtenIf (r)))
                    json::set (object, f.key, f.write (r));
        }

        juce::var toVar (const Record& r) const
        {
            auto object = json::newObject();
            write (r, object);
            return object;
        }

        // A list of records as an array of objects.
        template <typename List>
        juce::var toVarList (const List& records) const
        {
            juce::Array<juce::var> out;
            for (auto& r : records)
                out.add (toVar (r));
            return out;
        }

        // Reads the object's keys into the record, in the table's order, handing each line a
        // field logs to `log` (when there is one).
        void read (const juce::var& object, Record& r, const std::function<void (const juce::String&)>& log = {}) const
        {
            for (auto& f : fields)
                if (f.read && (! f.readIf || f.readIf (object, r)))
                    if (f.read (object, f.key, absent, r) && f.logLine && log)
                        log (f.logLine (r, json::get (object, f.key)));
        }

        Record fromVar (const juce::var& object) const
        {
            Record r;
            read (object, r);
            return r;
        }

        // The same table less some keys.
        Table without (std::initializer_list<const char*> keys) const
        {
            auto t = *this;
            t.fields.clear();
            for (auto& f : fields)
                if (std::none_of (keys.begin(), keys.end(), [&] (const char* k) { return juce::String (k) == f.key; }))
                    t.fields.push_back (f);
            return t;
        }

        // The same table with one key named otherwise.
        Table renamed (const char* from, const char* to) const
        {
            auto t = *this;
            for (auto& f : t.fields)
                if (juce::String (from) == f.key)
                    f.key = to;
            return t;
        }
    };
}
