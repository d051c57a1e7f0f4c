# The package's version: written by CMake from project(VERSION) in the top-level
# CMakeLists.txt (configure rewrites it when that changes; commit the result).
__version__ = "1.0.0"
