// Value queries: the device supports no variable, so every query ends with the reason why no
// value is given.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <stdexcept>

#include "device/kolvu.h"

double kolvu::Get_Value(unsigned int id, const std::string& name) const {
    (void)id;
    (void)name;
    if (!dataReady_) throw std::out_of_range("数据未就绪");
    const boost::posix_time::ptime now = boost::posix_time::second_clock::local_time();
    if (updateTime_.is_not_a_date_time() || updateTime_.is_neg_infinity()) {
        throw std::out_of_range("数据已超时");
    }
    if (updateTime_.is_pos_infinity()) throw std::out_of_range("不支持变量");
    // Data of the last minute still counts as current; a clock set back gives a negative age.
    if (now - updateTime_ > boost::posix_time::microseconds(60999999)) {
        throw std::out_of_range("数据已超时");
    }
    throw std::out_of_range("不支持变量");
}
