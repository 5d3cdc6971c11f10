// icon_render: draws PNG icons from vector sources of our own, at build time.
//
//   icon_render <output folder> <source>...
//
// A source is lines of words; a word beginning with "#" that is not a colour starts a comment. A shape is a drawing in a 16 x 16 box whose
// colours may be "$", the colour an icon gives it:
//
//   shape <name>
//     fill <colour>                      following figures are filled with the colour
//     stroke <colour> <width>            following figures are outlined
//     circle <cx> <cy> <r>
//     rect <x> <y> <w> <h> [<radius>]
//     line <x1> <y1> <x2> <y2>
//     path M x y L x y C x1 y1 x2 y2 x y ... Z
//   end
//   icon <name> <width> <height> <shape> [<colour>]
//
// An icon is a <name>.png of width x height pixels with the shape scaled evenly to fit and
// centred; colours are "#RRGGBB" or "#RRGGBBAA". Any error names the source and line and exits 1,
// so the build stops rather than ship a missing picture.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};

struct Source {
  std::string file;
  int line = 0;
};

[[noreturn]] void fail(const Source& where, const std::string& message) {
  std::fprintf(stderr, "icon_render: %s:%d: %s\n", where.file.c_str(), where.line, message.c_str());
  std::exit(1);
}

Colour parseColour(const std::string& text, const Source& where) {
  if (text.size() != 7 && text.size() != 9) fail(where, "bad colour " + text);
  if (text[0] != '#') fail(where, "bad colour " + text);
  auto component = [&](size_t at) {
    char* end = nullptr;
    std::string digits = text.substr(at, 2);
    long value = std::strtol(digits.c_str(), &end, 16);
    if (*end != '\0') fail(where, "bad colour " + text);
    return value / 255.0;
  };
  return {component(1), component(3), component(5), text.size() == 9 ? component(7) : 1.0};
}

struct Command {
  int line = 0;
  std::vector<std::string> words;
};

struct Shape {
  std::vector<Command> commands;
};

bool isColourWord(const std::string& word) {
  if (word.size() != 7 && word.size() != 9) return false;
  return word.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

double number(const std::vector<std::string>& words, size_t at, const Source& where) {
  if (at >= words.size()) fail(where, "missing number after " + words[0]);
  char* end = nullptr;
  double value = std::strtod(words[at].c_str(), &end);
  if (*end != '\0') fail(where, "bad number " + words[at]);
  return value;
}

void addPath(cairo_t* cr, const std::vector<std::string>& words, const Source& where) {
  size_t at = 1;
  while (at < words.size()) {
    const std::string& op = words[at++];
    if (op == "M" || op == "L") {
      double x = number(words, at, where), y = number(words, at + 1, where);
      at += 2;
      op == "M" ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    } else if (op == "C") {
      double v[6];
      for (double& value : v) value = number(words, at++, where);
      cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (op == "Z") {
      cairo_close_path(cr);
    } else {
      fail(where, "unknown path operation " + op);
    }
  }
}

void drawShape(cairo_t* cr, const Shape& shape, const Colour& given, Source where) {
  bool filling = true;
  for (const Command& command : shape.commands) {
    where.line = command.line;
    const std::vector<std::string>& words = command.words;
    const std::string& op = words[0];
    auto colourAt = [&](size_t at) {
      if (at >= words.size()) fail(where, "missing colour");
      return words[at] == "$" ? given : parseColour(words[at], where);
    };
    if (op == "fill" || op == "stroke") {
      Colour c = colourAt(1);
      cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
      filling = op == "fill";
      if (!filling) cairo_set_line_width(cr, number(words, 2, where));
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      continue;
    }
    if (op == "circle") {
      cairo_new_sub_path(cr);
      cairo_arc(cr, number(words, 1, where), number(words, 2, where), number(words, 3, where), 0, 2 * 3.14159265358979);
    } else if (op == "rect") {
      double x = number(words, 1, where), y = number(words, 2, where);
      double w = number(words, 3, where), h = number(words, 4, where);
      double r = words.size() > 5 ? number(words, 5, where) : 0;
      if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
      } else {
        const double quarter = 3.14159265358979 / 2;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
        cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
        cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
        cairo_close_path(cr);
      }
    } else if (op == "line") {
      cairo_move_to(cr, number(words, 1, where), number(words, 2, where));
      cairo_line_to(cr, number(words, 3, where), number(words, 4, where));
    } else if (op == "path") {
      addPath(cr, words, where);
    } else {
      fail(where, "unknown command " + op);
    }
    filling ? cairo_fill(cr) : cairo_stroke(cr);
  }
}

void renderIcon(const std::string& folder, const std::vector<std::string>& words, const Source& where,
                const std::map<std::string, Shape>& shapes) {
  if (words.size() < 5) fail(where, "icon needs a name, a size and a shape");
  int width = static_cast<int>(number(words, 2, where));
  int height = static_cast<int>(number(words, 3, where));
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) fail(where, "bad icon size");
  auto shape = shapes.find(words[4]);
  if (shape == shapes.end()) fail(where, "unknown shape " + words[4]);
  Colour given = words.size() > 5 ? parseColour(words[5], where) : Colour{};

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) fail(where, "cannot draw");
  double scale = std::min(width, height) / 16.0;
  cairo_translate(cr.get(), (width - 16 * scale) / 2, (height - 16 * scale) / 2);
  cairo_scale(cr.get(), scale, scale);
  drawShape(cr.get(), shape->second, given, where);
  cairo_surface_flush(surface.get());
  std::string path = folder + "/" + words[1] + ".png";
  if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
    fail(where, "cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon_render <output folder> <source>...\n");
    return 2;
  }
  std::string folder = argv[1];
  std::map<std::string, Shape> shapes;
  for (int i = 2; i < argc; ++i) {
    Source where{argv[i], 0};
    std::ifstream in(argv[i]);
    if (!in) fail(where, "cannot read");
    std::string line;
    Shape* open = nullptr;
    while (std::getline(in, line)) {
      ++where.line;
      std::istringstream split(line);
      std::vector<std::string> words;
      for (std::string word; split >> word && (word[0] != '#' || isColourWord(word));) words.push_back(word);
      if (words.empty()) continue;
      if (open) {
        if (words[0] == "end") {
          open = nullptr;
        } else {
          open->commands.push_back({where.line, words});
        }
      } else if (words[0] == "shape" && words.size() == 2) {
        open = &shapes[words[1]];
        *open = Shape{};
      } else if (words[0] == "icon") {
        renderIcon(folder, words, where, shapes);
      } else {
        fail(where, "expected shape or icon");
      }
    }
    if (open) fail(where, "shape without end");
  }
  return 0;
}
