// Makes XV3 model texts (grids, spheres, cubes) and writes them plain or gzip-compressed, for
// example data, tests and benchmarks.
#ifndef ORINLINK_TOOLS_XV3GEN_H
#define ORINLINK_TOOLS_XV3GEN_H

#include <string>
#include <string_view>

namespace xv3gen {

// A flat grid of columns x rows quads on z = 0, from (0, 0) to (columns, rows), facing +z, with
// one texture coordinate per point. An open surface: its border has 2 (columns + rows) edges.
std::string grid(int columns, int rows);

// The same grid with every quad split into two triangles along its diagonal, under one material
// and one texture (2 columns rows triangles): the benchmark models.
std::string triangle_grid(int columns, int rows);

// The geometry of triangle_grid as Wavefront OBJ (v, vt and f lines, 1-based), with the material
// library `mtl` named by mtllib when it is not empty; triangle_grid_mtl gives that library
std::string triangle_grid_obj(int columns, int rows, const std::string& mtl);
std::string triangle_grid_mtl();

// A closed sphere of radius 1 around the origin: `slices` around the axis (at least 3), `stacks`
// from pole to pole (at least 2); triangles at the poles, quads between, faces pointing outward.
// Texture coordinates follow longitude and latitude, with a seam column of their own.
std::string sphere(int slices, int stacks);

// A closed cube with edges of length `size`, centred on the origin, faces pointing outward; two
// textures and three materials, used by three face groups of two opposite faces each (front and
// back, top and bottom, left and right), and rounding weights on the top edges and corners.
std::string cube(double size);

// Hostile shapes, which a load must still read in time linear in their size:
// `groups` face groups that each hold the same one triangle, all its half-edges running one way;
std::string one_face_groups(int groups);
// `triangles` triangles round one point, the apex of a flat cone;
std::string fan(int triangles);
// `count` material and texture reference lines in one face list, naming in turn the count / 2
// materials and textures defined before;
std::string references(int count);
// `count` materials with every attribute, each referenced by a face group of its own.
std::string materials(int count);

// More hostile shapes (hostile_shapes.cpp), which a load must read in linear time and memory:
// closed fans of `triangles` round point 0 whose faces alternate steeply (neighbours nearly
// opposite) or lean at random heights, so that the faces counted for a corner lie scattered
// round the point;
std::string zigzag_fan(int triangles);
// the zigzag fan in three face lists, so that face indexes repeat round the point;
std::string zigzag_fan_in_lists(int triangles);
std::string scattered_fan(int triangles);
// a flat closed fan with a rounding line for every edge of the hub and as many naming none;
std::string rounded_fan(int triangles);
// the same fan, then an empty face list and one rounding line on a hub edge, `triangles` times;
std::string rounding_between_lists(int triangles);
// `count` materials and textures whose 16-byte Ids all share one standard library hash, each
// referenced once;
std::string colliding_references(int count);
// one face group of `count` / 2 triangles, each given twice the same way round, then `count`
// empty groups;
std::string repeated_then_empty_groups(int count);
// triangle grids (2 columns rows triangles) of points alone: consistent, with every other quad
// turned over, or with every triangle given twice the same way round; and `triangles`
// triangles that share no point;
std::string plain_grid(int columns, int rows);
std::string flipped_grid(int columns, int rows);
std::string doubled_grid(int columns, int rows);
std::string triangle_soup(int triangles);
// a point list of `lines` empty lines, each a point; `count` point lines ended by a carriage
// return alone.
std::string empty_point_lines(int lines);
std::string carriage_returns(int count);

// The bytes of a gzip file holding `bytes`.
std::string gzip(std::string_view bytes);

// Writes `text` to `path`, gzip-compressed unless `plain`. False when the file cannot be written.
bool write_file(const std::string& path, std::string_view text, bool plain);

}  // namespace xv3gen

#endif  // ORINLINK_TOOLS_XV3GEN_H
