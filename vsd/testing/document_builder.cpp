// Whole version 11 documents: a trailer holding the Document, the Pages,
// Names and Masters Collections; each page (and master) a chunk stream of
// its PageSheet with the shape order list and its shapes with their sheets,
// transforms, text and geometry.
#include "vsd/testing/stream_builder.h"

#include <algorithm>

namespace plancraft::testing {

namespace {

constexpr uint32_t kSheetId = 0xFFFE;  // the PageSheet's chunk id, which owns the shapes' names

struct Names {
    std::vector<std::u16string> list;
    uint32_t add(const std::u16string& s) {
        list.push_back(s);
        return uint32_t(list.size() - 1);
    }
};

Bytes NamePairs(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    Bytes d;
    Put32(d, uint32_t(pairs.size()));
    for (const auto& [nameIndex, objectId] : pairs) {
        Put32(d, nameIndex);
        Put32(d, 0);
        Put32(d, objectId);
        Put8(d, 0);
    }
    return d;
}

// A list chunk as drawings store it: A = 24, B = 4 per child, the count
// twice at 24, then the children's ids; the length is A + B, so the ids
// reach into the 12 bytes that follow it.
void ChildIds(ChunkSpec& c, const std::vector<uint32_t>& ids) {
    Bytes d(24, 0);
    Put32(d, uint32_t(ids.size()));
    Put32(d, uint32_t(ids.size()));
    for (uint32_t id : ids) Put32(d, id);
    Put32(d, 0);
    c.data = d;
    c.list = uint32_t(ids.size());
    c.listOffset = 24;
    c.listBytes = uint32_t(4 * ids.size());
    c.lengthField = uint32_t(24 + 4 * ids.size());
}

// A list chunk whose id list is empty, as drawings store one: A is the
// length of its data and B 0, so its 12 zero bytes follow the data.
void NoChildIds(ChunkSpec& c, size_t dataBytes) {
    c.data = Bytes(dataBytes, 0);
    c.listOffset = uint32_t(dataBytes);
    c.listBytes = 0;
}

// The flags byte and separator that drawings give a chunk: 0x54 a chunk
// with a list, 0x55 and a zero separator word a record `deep` levels down
// or deeper (three in a page's stream, two in a master shape's, whose
// record is the stream's header), 0x50 any other. Chunks given with flags
// or bytes after them keep theirs.
void VisioFlags(std::vector<ChunkSpec>& chunks, size_t from, uint16_t deep = 3) {
    for (size_t i = from; i < chunks.size(); ++i) {
        ChunkSpec& c = chunks[i];
        if (c.flags) continue;
        if (c.list) {
            c.flags = 0x54;
        } else if (c.level >= deep) {
            c.flags = 0x55;
            if (!c.after) c.after = 4;
        } else {
            c.flags = 0x50;
        }
    }
}

void OrderList(std::vector<ChunkSpec>& out, const std::vector<ShapeSpec>& shapes, uint16_t level) {
    ChunkSpec order;
    order.type = 101;
    order.id = 1;
    order.level = level;
    order.list = uint32_t(shapes.size());
    // As drawings store it: A = 24, B = 4 per entry; the 24-byte block
    // after them ends with the count, the upper and the lower bound of the
    // entry ids, and the chunk's length leaves out the last 8 bytes of the
    // list, so a one-entry list is 28 bytes long with its lower bound and
    // its entry past the length.
    Bytes d(20, 0);
    Put32(d, uint32_t(shapes.size()));
    Put32(d, uint32_t(shapes.size() + 1));  // upper bound of entry ids
    Put32(d, 1);                             // lower bound
    for (size_t i = 0; i < shapes.size(); ++i) Put32(d, uint32_t(i + 1));
    if (shapes.empty()) {
        order.list = 0, order.after = 0;
    } else {
        order.listOffset = 24;
        order.listBytes = uint32_t(4 * shapes.size());
        order.lengthField = uint32_t(d.size() - 8);
    }
    order.data = d;
    out.push_back(order);
    for (size_t i = 0; i < shapes.size(); ++i) {
        ChunkSpec e;
        e.type = 131;
        e.id = uint32_t(i + 1);
        e.level = uint16_t(level + 1);
        // The shape's id and type, as drawings store an entry.
        Put32(e.data, shapes[i].id);
        Put32(e.data, shapes[i].type);
        Put16(e.data, 0);
        out.push_back(e);
    }
}

// The shape's record and the chunks below it (not its members). A shape's
// parent field: the PageSheet for a named shape of the page (the owner of
// its name), the group for a group's member, else none.
void EmitShapeRecord(std::vector<ChunkSpec>& out, const ShapeSpec& s, uint16_t level, uint32_t parent) {
    ChunkSpec c;
    c.type = s.type;
    c.id = s.id;
    c.level = level;
    Bytes d(76, 0);
    Patch32(d, 10, parent);
    d[18] = uint8_t(s.master), d[19] = uint8_t(s.master >> 8);
    d[26] = uint8_t(s.masterShape), d[27] = uint8_t(s.masterShape >> 8);
    Patch32(d, 34, s.fillStyle);
    Patch32(d, 42, s.lineStyle);
    Patch32(d, 50, s.textStyle);
    d[64] = uint8_t(s.geometry.size()), d[65] = uint8_t(s.geometry.size() >> 8);
    // Sibling chunks have distinct ids: 1 the sheet, 2 the text, then the sections.
    for (size_t g = 0; g < s.geometry.size(); ++g) Put32(d, uint32_t(g + 3));
    c.data = d;
    uint32_t kids = 0;
    std::vector<ChunkSpec> sub;
    if (s.transform) {
        ++kids;
        ChunkSpec sheet;
        sheet.type = 104;
        sheet.id = 1;
        sheet.level = uint16_t(level + 1);
        sheet.list = uint32_t(1 + s.sheetExtra.size());
        if (!s.sheetIds.empty()) {
            // Its id list as drawings store lists.
            ChildIds(sheet, s.sheetIds);
            sheet.list = uint32_t(1 + s.sheetExtra.size());
        } else {
            NoChildIds(sheet, 12);
        }
        sub.push_back(sheet);
        for (ChunkSpec e : s.sheetExtra) {
            e.level = uint16_t(level + 1 + e.level);
            sub.push_back(e);
        }
        ChunkSpec xf;
        xf.type = 155;
        xf.id = 1;
        xf.level = uint16_t(level + 2);
        for (double v : {s.pinX, s.pinY, s.width, s.height, s.locPinX, s.locPinY, s.angle}) PutUnit(xf.data, 0, v);
        Put8(xf.data, s.flipX);
        Put8(xf.data, s.flipY);
        Put16(xf.data, 0);
        sub.push_back(xf);
    }
    if (s.text) {
        ++kids;
        ChunkSpec t;
        t.type = 14;
        t.id = 2;
        t.level = uint16_t(level + 1);
        t.data = Bytes(8, 0);
        PutUtf16(t.data, *s.text);
        sub.push_back(t);
    }
    for (size_t g = 0; g < s.geometry.size(); ++g) {
        ++kids;
        ChunkSpec sec;
        sec.type = 108;
        sec.id = uint32_t(g + 3);
        sec.level = uint16_t(level + 1);
        sec.list = uint32_t(s.geometry[g].size());
        if (sec.list) {
            std::vector<uint32_t> rows;
            for (uint32_t r = 1; r <= sec.list; ++r) rows.push_back(r);
            ChildIds(sec, rows);
        } else {
            sec.data = Bytes(4, 1);
        }
        sub.push_back(sec);
        uint32_t rowId = 1;
        for (const RowSpec& r : s.geometry[g]) {
            ChunkSpec row;
            row.type = r.type;
            row.id = rowId++;
            row.level = uint16_t(level + 2);
            for (double v : r.values) PutUnit(row.data, 0, v);
            if (r.data) row.data = *r.data;
            if (row.data.empty()) row.data = Bytes(4, 1);
            sub.push_back(row);
        }
    }
    for (ChunkSpec e : s.extra) {
        if (e.level == 1) ++kids;
        e.level = uint16_t(level + e.level);
        sub.push_back(e);
    }
    if (s.type == 71) {
        ++kids;
        OrderList(sub, s.members, uint16_t(level + 1));
    }
    c.list = kids;
    if (!kids) {
        c.data.resize(80, 1);
    } else {
        // As drawings store a shape: A = 68, B = 4 per geometry section; the
        // child count at 68 and the section ids from 76, and the length
        // leaves out the last 8 bytes, so the last ids lie past it.
        Patch32(c.data, 68, kids);
        c.listOffset = 68;
        c.listBytes = uint32_t(4 * s.geometry.size());
        c.lengthField = uint32_t(c.data.size() - 8);
    }
    out.push_back(c);
    out.insert(out.end(), sub.begin(), sub.end());
}

void EmitShape(std::vector<ChunkSpec>& out, const ShapeSpec& s, uint16_t level, uint32_t parent) {
    const size_t first = out.size();
    EmitShapeRecord(out, s, level, parent);
    VisioFlags(out, first);
    // A group's members follow it as shapes of the page, which the group's
    // order list names.
    for (const ShapeSpec& m : s.members) EmitShape(out, m, level, s.id);
}

// A page or master: the PageSheet with the order list, then the shapes.
ChunkStream Sheet(uint32_t type, const std::vector<ShapeSpec>& shapes, uint32_t backgroundPage, Names& names,
                  const std::vector<ChunkSpec>& sheetExtra = {}) {
    ChunkStream cs;
    cs.headerType = type;
    cs.headerData = Bytes(16, 0);
    Patch32(cs.headerData, 8, backgroundPage);
    ChunkSpec sheet;
    sheet.type = 70;
    sheet.id = kSheetId;
    sheet.level = 1;
    std::vector<std::pair<uint32_t, uint32_t>> shapeNames;
    for (const ShapeSpec& s : shapes) {
        if (s.name) shapeNames.push_back({names.add(*s.name), s.id});
    }
    uint32_t sheetKids = 1 + (shapeNames.empty() ? 0 : 1);
    for (const ChunkSpec& e : sheetExtra)
        if (e.level == 1) ++sheetKids;
    sheet.list = sheetKids;
    NoChildIds(sheet, 12);
    cs.chunks.push_back(sheet);
    OrderList(cs.chunks, shapes, 2);
    for (ChunkSpec e : sheetExtra) {
        e.level = uint16_t(1 + e.level);
        cs.chunks.push_back(e);
    }
    if (!shapeNames.empty()) {
        ChunkSpec pairs;
        pairs.type = 201;
        pairs.id = 2;
        pairs.level = 2;
        pairs.data = NamePairs(shapeNames);
        cs.chunks.push_back(pairs);
    }
    VisioFlags(cs.chunks, 0);
    for (const ShapeSpec& s : shapes) EmitShape(cs.chunks, s, 1, s.name ? kSheetId : 0xFFFFFFFF);
    return cs;
}

Node PointerList(uint32_t type, bool compress, size_t prefix = 16) {
    Node n;
    n.type = type;
    n.pointerList = true;
    n.compress = compress;
    n.prefix = Bytes(prefix, 0);
    return n;
}

// A stream whose header is the first of the chunks (a record and the chunks
// below it, from level 0), their flags as drawings give them there.
Node HeadedStream(uint32_t type, std::vector<ChunkSpec> chunks, bool compress) {
    Node n;
    n.type = type;
    n.compress = compress;
    ChunkStream cs;
    cs.headerType = type;
    cs.head = chunks.front();
    cs.chunks.assign(chunks.begin() + 1, chunks.end());
    VisioFlags(cs.chunks, 0, 2);
    n.chunks = cs;
    return n;
}

// A master as drawings store one: a pointer list of the master's sheet and
// of each of its shapes (a group's members too), each a stream of its own
// whose header is the record. The sheet's order list names the master's
// shapes; a shape's id is the index of its pointer, the places between the
// ids empty pointers.
Node MasterNode(const MasterSpec& m, bool compress) {
    Node master = PointerList(30, compress, 68);
    // The sheet's record: no parent, master or styles, its id list empty.
    ChunkSpec sheet;
    sheet.type = 70;
    NoChildIds(sheet, 68);
    std::fill(sheet.data.begin() + 10, sheet.data.begin() + 34, uint8_t(0xFF));
    sheet.list = 1;
    std::vector<ChunkSpec> sheetChunks{sheet};
    OrderList(sheetChunks, m.shapes, 1);
    master.children.push_back(HeadedStream(70, sheetChunks, compress));
    // The shapes by id, each with its parent: 0 for the master's own, the
    // group for a member.
    std::vector<std::pair<const ShapeSpec*, uint32_t>> shapes;
    std::vector<std::pair<const ShapeSpec*, uint32_t>> todo;
    for (const ShapeSpec& s : m.shapes) todo.push_back({&s, 0});
    while (!todo.empty()) {
        const auto [s, parent] = todo.back();
        todo.pop_back();
        shapes.push_back({s, parent});
        for (const ShapeSpec& member : s->members) todo.push_back({&member, s->id});
    }
    std::sort(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) { return a.first->id < b.first->id; });
    for (const auto& [s, parent] : shapes) {
        while (master.children.size() < s->id) {
            Node empty;
            empty.emptyPointer = true;
            master.children.push_back(empty);
        }
        std::vector<ChunkSpec> chunks;
        EmitShapeRecord(chunks, *s, 0, parent);
        master.children.push_back(HeadedStream(s->type, chunks, compress));
    }
    return master;
}

}  // namespace

ChunkSpec ListChunk(uint32_t type, uint32_t id, uint16_t level, const std::vector<uint32_t>& ids, Bytes tail) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.list = uint32_t(ids.size());
    Bytes d(8, 0);
    Put32(d, uint32_t(ids.size()));
    Put32(d, 0);
    for (uint32_t v : ids) Put32(d, v);
    d.insert(d.end(), tail.begin(), tail.end());
    Put32(d, 0);
    c.data = d;
    c.listOffset = 8;
    return c;
}

Bytes BuildDocument(const DocumentSpec& spec) {
    Names names;
    const bool z = spec.compress;
    Node pages = PointerList(39, z);
    Node metrics = PointerList(63, z);
    std::vector<std::pair<uint32_t, uint32_t>> pageNames;
    for (uint32_t k = 0; k < spec.firstPageId; ++k) {
        Node empty;
        empty.type = 21;
        empty.emptyPointer = true;
        pages.children.push_back(empty);
        empty.type = 64;
        metrics.children.push_back(empty);
    }
    for (size_t i = 0; i < spec.pages.size(); ++i) {
        const PageSpec& p = spec.pages[i];
        Node page;
        page.type = 21;
        page.compress = p.compress.value_or(z);
        page.format = p.background ? 0 : 1;
        page.chunks = Sheet(21, p.shapes, p.backgroundPage, names, p.sheetExtra);
        pages.children.push_back(page);
        if (!p.noName) pageNames.push_back({names.add(p.name), uint32_t(spec.firstPageId + i)});
        Node m;
        m.type = 64;
        m.data = Bytes(21, 0);
        PutF64(m.data, p.width);
        PutF64(m.data, p.height);
        m.data.resize(64, 0);
        metrics.children.push_back(m);
    }
    pages.children.push_back(metrics);
    Node pagePairs;
    pagePairs.type = 201;
    pagePairs.data = NamePairs(pageNames);
    pages.children.push_back(pagePairs);

    // The master count at 36, the pointer list at 40 (its records from 48),
    // and after the records the masters' places among them, then a 0:
    // libvisio takes the masters in that order.
    Node masters = PointerList(29, z, 36);
    std::vector<std::pair<uint32_t, uint32_t>> masterNames;
    for (size_t i = 0; i < spec.masters.size(); ++i) {
        masters.children.push_back(MasterNode(spec.masters[i], z));
        masterNames.push_back({names.add(spec.masters[i].name), uint32_t(i)});
    }
    Patch32(masters.prefix, 32, uint32_t(spec.masters.size()));
    for (size_t i = 0; i < spec.masters.size(); ++i) Put32(masters.tail, uint32_t(i));
    Put32(masters.tail, 0);
    Node masterPairs;
    masterPairs.type = 201;
    masterPairs.data = NamePairs(masterNames);
    masters.children.push_back(masterPairs);

    Node document = PointerList(20, z, 224);
    Bytes dates;
    for (int k = 0; k < 5; ++k) PutUnit(dates, 40, k == 0 ? spec.created : 0.0);
    std::copy(dates.begin(), dates.end(), document.prefix.begin() + 176);
    if (spec.headerFooter || spec.headerFooterFont) {
        Node hf = PointerList(203, false);
        if (spec.headerFooter) {
            Node strings;
            strings.type = 204;
            strings.data = Bytes(2, 0);
            for (const auto& s : *spec.headerFooter) PutUtf16(strings.data, s);
            hf.children.push_back(strings);
        }
        if (spec.headerFooterFont) {
            Node font;
            font.type = 205;
            font.data = Bytes(328, 0);
            Bytes f;
            PutF64(f, 0.25);
            std::copy(f.begin(), f.end(), font.data.begin() + 123);
            f.clear();
            PutF64(f, 0.5);
            std::copy(f.begin(), f.end(), font.data.begin() + 132);
            Patch32(font.data, 140, uint32_t(-16));
            Patch32(font.data, 156, 700);
            const char16_t face[] = u"Arial";
            for (int i = 0; i < 5; ++i) font.data[168 + 2 * i] = uint8_t(face[i]);
            Patch32(font.data, 316, 0x00FF0000);
            hf.children.push_back(font);
        }
        document.children.push_back(hf);
    }

    if (!spec.users.empty()) {
        // The document sheet's stream: the sheet, its user list and one
        // record per user, its name and initials as text cells from offset 38.
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < spec.users.size(); ++i) ids.push_back(uint32_t(i + 1));
        ChunkSpec sheet;
        sheet.type = 79;
        sheet.id = 1;
        sheet.level = 1;
        sheet.list = 1;
        sheet.data = Bytes(12, 0);
        std::vector<ChunkSpec> chunks = {sheet, ListChunk(116, 2, 2, ids)};
        for (size_t i = 0; i < spec.users.size(); ++i) {
            Bytes d(38, 0);
            Patch32(d, 0, 0xFFFFFFFD);
            Patch32(d, 4, 0xFFFFFFFD);
            Patch32(d, 12, uint32_t(i));
            for (const Bytes& cell : {CellFormula(2, 0, 0x69, CellTextValue(spec.users[i].first)),
                                      CellFormula(2, 1, 0x69, CellTextValue(spec.users[i].second))})
                d.insert(d.end(), cell.begin(), cell.end());
            chunks.push_back(MakeChunk(197, uint32_t(i + 1), 3, d, 0));
        }
        VisioFlags(chunks, 0);
        Node sheets = ChunkStreamObject(49, chunks);
        sheets.chunks->headerType = 49;
        sheets.compress = z;
        document.children.push_back(sheets);
    }

    if (!spec.styles.empty()) {
        std::vector<ChunkSpec> chunks;
        for (const StyleSpec& st : spec.styles) {
            ShapeSpec s = st.style;
            s.type = 74;
            s.transform = true;
            ChunkSpec flags;
            flags.type = 147;
            flags.id = 0x7F;
            flags.level = 1;
            flags.data = {uint8_t(st.line), uint8_t(st.fill), uint8_t(st.text), 0};
            s.sheetExtra.insert(s.sheetExtra.begin(), flags);
            EmitShape(chunks, s, 1, 0xFFFFFFFF);
        }
        Node styles = ChunkStreamObject(26, chunks);
        styles.chunks->headerType = 26;
        styles.compress = z;
        document.children.push_back(styles);
    }

    Node nameList = PointerList(50, z);
    for (const auto& s : names.list) {
        Node n;
        n.type = 51;
        n.data = Bytes(4, 0);
        PutUtf16(n.data, s);
        nameList.children.push_back(n);
    }

    Node trailer = PointerList(0xC0, z);
    trailer.children.push_back(document);
    trailer.children.push_back(pages);
    trailer.children.push_back(nameList);
    trailer.children.push_back(masters);
    return BuildStream(trailer);
}

Bytes SquaresDocument(int shapes, const std::optional<std::u16string>& text) {
    DocumentSpec d;
    PageSpec p;
    p.name = u"Big";
    for (int i = 0; i < shapes; ++i) {
        ShapeSpec s;
        s.id = uint32_t(i + 1);
        s.pinX = 1 + i % 7, s.pinY = 1 + (i / 7) % 9;
        s.geometry = {{{138, {0, 0}}, {139, {1, 0}}, {139, {1, 1}}, {139, {0, 0}}}};
        s.text = text;
        p.shapes.push_back(s);
    }
    d.pages = {p};
    return BuildDocument(d);
}

}  // namespace plancraft::testing
